/*
 * Shared scaffolding for the plugin tests: listeners that record what the parameter registry
 * announces, and a fixture that owns one plugin instance whose undo history reads a clock the test
 * moves by hand. RecordingListener and NaRecorder attach in their constructors and detach in their
 * destructors. Each must therefore be destroyed while the registry it watches still exists, which
 * holds when a test declares them as locals inside the fixture. Heard records compare by kind and
 * index, and by value only for sets, so lists built with withGesture can carry 0 in their begin
 * and end entries. The fixture's helpers that post work pump the message loop before returning.
 */
#pragma once

#include <gtest/gtest.h>
#include "plugin/PluginInstance.h"
#include "plugin/tests/PluginInstanceTestAccess.h"
#include "support/MessagePump.h"

#include <vector>

namespace olvextest
{
/** One call that a registry listener heard. */
struct Heard
{
    enum Kind
    {
        begin,
        set,
        end
    };
    Kind kind;
    int index;
    float value;

    bool operator== (const Heard& o) const
    {
        /* Begin and end carry no value, so value only decides equality for set entries; e.g.
           {begin, 3, 0} equals {begin, 3, 0.7}. */
        return kind == o.kind && index == o.index && (kind != set || value == o.value);
    }
};

/* Lets gtest print Heard records when an EXPECT_EQ on vectors of them fails. */
inline std::ostream& operator<< (std::ostream& os, const Heard& h)
{
    return os << (h.kind == Heard::begin ? "begin " : h.kind == Heard::set ? "set "
                                                                           : "end ")
              << h.index << " " << h.value;
}

/** Listens to every automatable parameter, as a view or the hardware link would. */
struct RecordingListener : KrParamsManager::AutomatableParamListener
{
    explicit RecordingListener (KrParamsManager& r) : registry (r)
    {
        /* Registers on every index the registry reports, so heard holds the calls of all
           parameters interleaved in arrival order. */
        for (int i = 0; i < registry.getNumAutomatableParams(); ++i)
            registry.addParamListener (this, i, KrParamsManager::registerOnly);
    }

    ~RecordingListener() override
    {
        for (int i = 0; i < registry.getNumAutomatableParams(); ++i)
            registry.removeParamListener (this, i);
    }

    using KrParamsManager::AutomatableParamListener::paramGestureChanged;
    using KrParamsManager::AutomatableParamListener::paramValueChanged;

    /* Declaring these overrides would hide any other base overloads of the same names; the
       using-declarations above keep them visible. */
    void paramValueChanged (int index, float value) override { heard.push_back ({ Heard::set, index, value }); }
    void paramGestureChanged (int index, bool starting) override { heard.push_back ({ starting ? Heard::begin : Heard::end, index, 0.0f }); }

    int countSets (int index) const
    {
        /* Counts only set entries for one index and skips gestures, so a recall that touches an
           index once gives 1 for it. */
        int n = 0;
        for (auto& h : heard)
            n += (h.kind == Heard::set && h.index == index) ? 1 : 0;
        return n;
    }

    KrParamsManager& registry;
    std::vector<Heard> heard;
};

/** Listens to some non-automatable values and keeps every value heard. */
struct NaRecorder : KrParamsManager::NonAutomatableParamListener
{
    NaRecorder (KrParamsManager& r, std::initializer_list<int> indices) : registry (r), watched (indices)
    {
        for (auto i : watched)
            registry.addNonAutomatableParamListener (this, i, KrParamsManager::registerOnly);
    }

    ~NaRecorder() override
    {
        for (auto i : watched)
            registry.removeNonAutomatableParamListener (this, i);
    }

    void nonAutomatableParamValueChanged (int index, juce::var value) override { heard.push_back ({ index, value }); }

    KrParamsManager& registry;
    std::vector<int> watched;
    std::vector<std::pair<int, juce::var>> heard;
};

/** begin, set, end of one parameter, as a recall, paste or undo sends it. */
inline std::vector<Heard> withGesture (int index, float value)
{
    return { { Heard::begin, index, 0.0f }, { Heard::set, index, value }, { Heard::end, index, 0.0f } };
}

/** A fresh instance whose undo history runs on a clock the test moves by hand. */
struct OlvexFixture : ::testing::Test
{
    OlvexFixture()
    {
        /* now is initialised before this body runs, so the clock reads a valid time from the first
           undo step; afterwards only advance changes it. */
        registry.undoManager.clock = [this] { return now; };
    }

    ~OlvexFixture() override
    {
        /* Runs posted work while the instance is still alive, since members are destroyed only
           after this body. */
        krtest::pumpPending();
    }

    void advance (juce::uint32 ms) { now += ms; }

    /** A user edit: begin, set, end with a source of its own. */
    void edit (int index, float value)
    {
        /* editor serves only as the source pointer, so the registry can tell this edit apart from
           nullptr and host-parameter sources. */
        registry.beginParamGesture (&editor, index);
        registry.setParamValue (&editor, index, value);
        registry.endParamGesture (&editor, index);
    }

    void send (const juce::Identifier& id)
    {
        plugin.sendCommand (std::make_unique<KrCommand> (id));
        krtest::pumpPending();
    }

    const OlvexPreset::Values& snapshot (int n) const { return registry.preset.snapshots[(size_t) n]; }

    bool naBool (int index) const { return (bool) registry.getNonAutomatableParamValue (index); }

    struct Editor : KrParamsManager::AutomatableParamListener
    {
    } editor;

    OlvexPluginInstance plugin;
    OlvexParamsManager& registry = PluginInstanceTestAccess::params (plugin);
    /* Starts ahead of the real counter; after that only advance moves it, so undo timing does not
       depend on wall time. */
    juce::uint32 now = juce::Time::getApproximateMillisecondCounter() + 100000;
};
}
