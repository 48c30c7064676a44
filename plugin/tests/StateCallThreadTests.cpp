// The host's state calls on a thread of the host's while the message thread is busy elsewhere:
// they finish without it, their values are live when they return, and the listeners hear of a
// load afterwards, on the message thread.

#include "OlvexTestSupport.h"

#include <future>
#include <thread>

using namespace olvextest;

namespace
{
/** Runs f on a thread of its own while this (message) thread dispatches nothing. True when f
    finished within the time-out; otherwise the messages are pumped so that the thread can end,
    and the call is reported as one that waited for the message thread. */
template <typename Fn>
bool finishesWithoutTheMessageThread (Fn&& f)
{
    std::packaged_task<void()> task (std::forward<Fn> (f));
    auto done = task.get_future();
    std::thread host (std::move (task));

    const bool finished = done.wait_for (std::chrono::seconds (10)) == std::future_status::ready;

    if (! finished)
        krtest::pumpUntil ([&] { return done.wait_for (std::chrono::seconds (0)) == std::future_status::ready; }, 60000);

    host.join();
    return finished;
}

juce::MemoryBlock save (OlvexPluginInstance& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

/** A chunk on snapshot 5 with values of its own and two settings changed. */
juce::MemoryBlock chunkOnSnapshotFive()
{
    OlvexPluginInstance source;
    auto& r = PluginInstanceTestAccess::params (source);
    r.setParamValue (nullptr, ParamData::snapshots, 5.0f / 31.0f);
    krtest::pumpPending();

    for (int i = 0; i < ParamData::snapshots; ++i)
        r.setParamValue (nullptr, i, (float) (i + 1) / 40.0f);

    r.setNonAutomatableParamValue (nullptr, ParamData::kMeterMode, 2);
    r.setNonAutomatableParamValue (nullptr, ParamData::historyGraphLength, 300);
    return save (source);
}
}

TEST (StateCallThreads, ALoadOnTheHostsThreadIsLiveWhenItReturnsAndHeardOnTheMessageThread)
{
    const auto chunk = chunkOnSnapshotFive();

    OlvexPluginInstance plugin;
    RecordingListener listener (PluginInstanceTestAccess::params (plugin));
    NaRecorder settings (PluginInstanceTestAccess::params (plugin), { ParamData::kMeterMode, ParamData::historyGraphLength });
    auto params = plugin.getParameters();

    std::vector<float> hostValues;
    juce::MemoryBlock savedRightAfter;

    ASSERT_TRUE (finishesWithoutTheMessageThread ([&] {
        plugin.setStateInformation (chunk.getData(), (int) chunk.getSize());

        for (auto* p : params)
            hostValues.push_back (p->getValue());

        savedRightAfter = save (plugin);
    }));

    for (int i = 0; i < ParamData::snapshots; ++i)
        EXPECT_EQ (hostValues[(size_t) i], (float) (i + 1) / 40.0f) << i;

    EXPECT_EQ (hostValues[ParamData::snapshots], 5.0f / 31.0f);
    EXPECT_EQ (savedRightAfter, chunk) << "an immediate save shows the loaded state";
    EXPECT_EQ (PluginInstanceTestAccess::params (plugin).preset.currentSnapshot, 5);

    // Nobody has heard of it yet: the message thread has not run.
    EXPECT_TRUE (listener.heard.empty());
    EXPECT_TRUE (settings.heard.empty());
    EXPECT_TRUE (PluginInstanceTestAccess::isLoadAnnouncementPending (plugin));

    krtest::pumpPending();
    EXPECT_FALSE (PluginInstanceTestAccess::isLoadAnnouncementPending (plugin));

    // The selection first, then every value, each inside its gesture.
    std::vector<Heard> expected { { Heard::begin, 18, 0 }, { Heard::set, 18, 5.0f / 31.0f }, { Heard::end, 18, 0 } };

    for (int i = 0; i < ParamData::snapshots; ++i)
        expected.insert (expected.end(), { { Heard::begin, i, 0 }, { Heard::set, i, (float) (i + 1) / 40.0f }, { Heard::end, i, 0 } });

    ASSERT_GE (listener.heard.size(), expected.size());
    EXPECT_EQ (std::vector<Heard> (listener.heard.begin(), listener.heard.begin() + (long) expected.size()), expected);

    ASSERT_EQ (settings.heard.size(), 2u);
    EXPECT_EQ ((int) settings.heard[0].second, 2);
    EXPECT_EQ ((int) settings.heard[1].second, 300);
    EXPECT_EQ ((int) PluginInstanceTestAccess::params (plugin).getNonAutomatableParamValue (ParamData::kMeterMode), 2);

    // The change of snapshot is recalled on the next message, as a selection by the host is.
    krtest::pumpPending();
    EXPECT_EQ (listener.countSets (0), 2);
    EXPECT_EQ (listener.countSets (ParamData::snapshots), 1);
    EXPECT_EQ (save (plugin), chunk);
}

TEST (StateCallThreads, TwoLoadsBeforeTheMessageThreadRunsAreHeardOnceWithTheLastState)
{
    const auto onFive = chunkOnSnapshotFive();
    juce::MemoryBlock fresh;
    {
        OlvexPluginInstance other;
        fresh = save (other);
    }

    OlvexPluginInstance plugin;
    RecordingListener listener (PluginInstanceTestAccess::params (plugin));

    ASSERT_TRUE (finishesWithoutTheMessageThread ([&] {
        plugin.setStateInformation (onFive.getData(), (int) onFive.getSize());
        plugin.setStateInformation (fresh.getData(), (int) fresh.getSize());
    }));

    EXPECT_EQ (save (plugin), fresh);
    krtest::pumpPending();

    EXPECT_EQ (listener.countSets (ParamData::inputLevel), 1);
    EXPECT_EQ (listener.countSets (ParamData::snapshots), 1);
    EXPECT_EQ (PluginInstanceTestAccess::params (plugin).getParamValue (ParamData::inputLevel), ParamData::paramDefault[ParamData::inputLevel]);
    EXPECT_EQ (PluginInstanceTestAccess::params (plugin).preset.currentSnapshot, 0);
    EXPECT_EQ ((int) PluginInstanceTestAccess::params (plugin).getNonAutomatableParamValue (ParamData::kMeterMode),
               (int) ParamData::naParamInitialValue (ParamData::kMeterMode));
}

TEST (StateCallThreads, ASaveOnTheHostsThreadHoldsValuesTheHostSetThatTheMessageThreadHasNotTaken)
{
    OlvexPluginInstance plugin;
    auto params = plugin.getParameters();
    juce::MemoryBlock saved;

    ASSERT_TRUE (finishesWithoutTheMessageThread ([&] {
        params[ParamData::outputLevel]->setValue (0.8f);
        params[ParamData::snapshots]->setValue (3.0f / 31.0f);
        saved = save (plugin);
    }));

    EXPECT_EQ (PluginInstanceTestAccess::params (plugin).getParamValue (ParamData::outputLevel), ParamData::paramDefault[ParamData::outputLevel])
        << "the registry has not taken it yet";

    // The value went into the snapshot it was set in; the selection names snapshot 3.
    OlvexPluginInstance other;
    other.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (PluginInstanceTestAccess::params (other).preset.snapshots[0][ParamData::outputLevel], 0.8f);
    EXPECT_EQ (PluginInstanceTestAccess::params (other).preset.currentSnapshot, 3);
    EXPECT_EQ (PluginInstanceTestAccess::params (other).getParamValue (ParamData::snapshots), 3.0f / 31.0f);

    // Once the message thread has taken both, the save is the same.
    krtest::pumpPending();
    krtest::pumpPending();
    EXPECT_EQ (PluginInstanceTestAccess::params (plugin).preset.currentSnapshot, 3);
    EXPECT_EQ (PluginInstanceTestAccess::params (plugin).preset.snapshots[0][ParamData::outputLevel], 0.8f);
    EXPECT_EQ (save (plugin), saved);
}

TEST (StateCallThreads, ASaveRacingWithTheMessageThreadTakingAHostValueHoldsIt)
{
    // The host sets a value and saves at once on its thread, while the message thread takes the
    // value into the preset, round after round: wherever the taking falls within the save, the
    // saved state holds the value.
    OlvexPluginInstance plugin, loaded;
    auto* output = plugin.getParameters()[ParamData::outputLevel];
    constexpr int rounds = 1000;
    int failures = 0;

    for (int r = 0; r < rounds && failures < 5; ++r)
    {
        const float value = (float) (r % 9 + 1) / 10.0f;
        std::atomic<bool> done { false };
        juce::MemoryBlock saved;

        std::thread host ([&] {
            output->setValue (value);
            saved = save (plugin);
            done.store (true);
        });

        while (! done.load())
            krtest::pumpPending();

        host.join();
        krtest::pumpPending();

        loaded.setStateInformation (saved.getData(), (int) saved.getSize());
        const auto inSave = PluginInstanceTestAccess::params (loaded).preset.snapshots[0][ParamData::outputLevel];
        const auto plain = PluginInstanceTestAccess::params (plugin).getParamValue (ParamData::outputLevel);

        if (inSave != plain)
        {
            ADD_FAILURE() << "round " << r << ": saved " << inSave << ", live " << plain;
            ++failures;
        }
    }
}

TEST (StateCallThreads, BadBytesOnTheHostsThreadChangeNothingAndAnnounceNothing)
{
    OlvexPluginInstance plugin;
    RecordingListener listener (PluginInstanceTestAccess::params (plugin));
    const auto before = save (plugin);
    const char garbage[] = "OLVEX_1_2_0 but nothing after it";

    ASSERT_TRUE (finishesWithoutTheMessageThread ([&] {
        plugin.setStateInformation (garbage, (int) sizeof (garbage));
        plugin.setStateInformation (before.getData(), 1);
    }));

    EXPECT_FALSE (PluginInstanceTestAccess::isLoadAnnouncementPending (plugin));
    krtest::pumpPending();
    EXPECT_TRUE (listener.heard.empty());
    EXPECT_EQ (save (plugin), before);
}

TEST (StateCallThreads, AHostWriteMadeWhileAnEarlierOneIsBeingTakenKeepsItsTurn)
{
    OlvexPluginInstance plugin;
    auto params = plugin.getParameters();
    auto& registry = PluginInstanceTestAccess::params (plugin);

    struct Hook : KrParamsManager::AutomatableParamListener
    {
        using AutomatableParamListener::paramValueChanged;
        void paramValueChanged (int, float) override
        {
            if (auto g = std::exchange (f, nullptr))
                g();
        }
        std::function<void()> f;
    } hook;

    // While the message thread takes output = 0.8, the host selects snapshot 3 and sets output = 0.3.
    hook.f = [&] {
        params[ParamData::snapshots]->setValue (3.0f / 31.0f);
        params[ParamData::outputLevel]->setValue (0.3f);
    };
    registry.addParamListener (&hook, ParamData::outputLevel, KrParamsManager::registerOnly);

    juce::MemoryBlock savedBetween;
    params[ParamData::outputLevel]->setValue (0.8f);
    juce::MessageManager::callAsync ([&] { savedBetween = save (plugin); });   // runs right after the first take

    for (int i = 0; i < 5; ++i)
        krtest::pumpPending();

    registry.removeParamListener (&hook, ParamData::outputLevel);
    const auto savedAfter = save (plugin);

    OlvexPluginInstance a, b;
    a.setStateInformation (savedBetween.getData(), (int) savedBetween.getSize());
    b.setStateInformation (savedAfter.getData(), (int) savedAfter.getSize());
    const auto& pa = PluginInstanceTestAccess::params (a).preset;
    const auto& pb = PluginInstanceTestAccess::params (b).preset;
    EXPECT_EQ (pb.snapshots[0][ParamData::outputLevel], 0.8f);
    EXPECT_EQ (pb.snapshots[3][ParamData::outputLevel], 0.3f);
    EXPECT_EQ (pa.snapshots[0][ParamData::outputLevel], pb.snapshots[0][ParamData::outputLevel]) << "save in between, snapshot 0";
    EXPECT_EQ (pa.snapshots[3][ParamData::outputLevel], pb.snapshots[3][ParamData::outputLevel]) << "save in between, snapshot 3";
}
