// The host parameters as the product builds them: names, identifiers, the meta parameter and
// the way values travel between host threads, the registry and the host.
#include <gtest/gtest.h>
#include "plugin/PluginInstance.h"
#include "support/ManualClock.h"
#include "support/MessagePump.h"

#include <thread>

namespace
{
/** What the host would be told, seen through the processor's listener interface as the VST 2
    client sees it. */
struct HostView : juce::AudioProcessorListener
{
    struct Event
    {
        char kind;
        int index;
        float value;
    };

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float v) override { add ({ 'v', index, v }); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { add ({ 'b', index, 0 }); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { add ({ 'e', index, 0 }); }

    void add (Event e)
    {
        std::lock_guard<std::mutex> g (lock);
        events.push_back (e);
    }
    std::vector<Event> take()
    {
        std::lock_guard<std::mutex> g (lock);
        auto r = events;
        events.clear();
        return r;
    }

    std::mutex lock;
    std::vector<Event> events;
};

struct Probe : KrParamsManager::AutomatableParamListener
{
    using AutomatableParamListener::paramValueChanged;
    void paramValueChanged (int index, float v) override { seen.push_back ({ index, v }); }
    std::vector<std::pair<int, float>> seen;
};

struct DawParameter : ::testing::Test
{
    // Most of what follows is the audio-thread delivery that Ardour gets; the message-thread
    // default has tests of its own below.
    DawParameter()
    {
        plugin.getHostNotifications().setDelivery (KrHostNotificationQueue::Delivery::audioThread);
        plugin.addListener (&host);
        krtest::pumpPending();
    }
    ~DawParameter() override { plugin.removeListener (&host); }

    KrDawParameter& param (int i) { return *plugin.getParamsManager().getAutomatableParam (i).dawParameter; }

    OlvexPluginInstance plugin;
    HostView host;
};
}

TEST_F (DawParameter, IdentifiersAreNameAndIndexAndOnlySnapshotsIsMeta)
{
    EXPECT_EQ (param (8).getParameterID(), "MS PROCESSING8");
    EXPECT_EQ (param (13).getParameterID(), "ODD FREQUENCY13");
    EXPECT_EQ (param (18).getParameterID(), "SNAPSHOTS18");
    EXPECT_EQ (param (1).getName (3), "INPUT LEVEL");
    EXPECT_EQ (param (1).getLabel(), "");

    for (int i = 0; i < 19; ++i)
    {
        EXPECT_EQ (param (i).isMetaParameter(), i == 18) << i;
        EXPECT_TRUE (param (i).isAutomatable());
        EXPECT_FALSE (param (i).isBoolean());
        EXPECT_EQ (param (i).getCategory(), juce::AudioProcessorParameter::genericParameter);
    }
}

TEST_F (DawParameter, HostValuesReachTheRegistryOnceOnTheMessageThread)
{
    Probe probe;
    plugin.getParamsManager().addParamListener (&probe, 3, KrParamsManager::registerOnly);

    // Three changes from a host thread before the message thread runs: one update, the last value.
    std::thread hostThread ([this] {
        param (3).setValue (0.2f);
        param (3).setValue (0.3f);
        param (3).setValue (0.4f);
    });
    hostThread.join();

    EXPECT_TRUE (probe.seen.empty());
    krtest::pumpPending();
    ASSERT_EQ (probe.seen.size(), 1u);
    EXPECT_EQ (probe.seen[0], std::make_pair (3, 0.4f));
    EXPECT_TRUE (host.take().empty()) << "nothing echoes back to the host";

    // The same value again posts nothing.
    param (3).setValue (0.4f);
    krtest::pumpPending();
    EXPECT_EQ (probe.seen.size(), 1u);

    plugin.getParamsManager().removeParamListener (&probe, 3);
}

TEST_F (DawParameter, OutOfRangeHostValuesReachTheRegistryClamped)
{
    param (2).setValue (1.7f);
    krtest::pumpPending();
    EXPECT_EQ (plugin.getParamsManager().getParamValue (2), 1.0f);

    param (2).setValue (std::numeric_limits<float>::quiet_NaN());
    krtest::pumpPending();
    EXPECT_EQ (plugin.getParamsManager().getParamValue (2), 0.0f);
}

TEST_F (DawParameter, RegistryChangesAndGesturesReachTheHostBalanced)
{
    // Told as they come, on the message thread (the default), so every value is seen.
    plugin.getHostNotifications().setDelivery (KrHostNotificationQueue::Delivery::messageThread);
    auto& registry = plugin.getParamsManager();
    Probe control;

    registry.beginParamGesture (&control, 5);
    registry.setParamValue (&control, 5, 0.25f);
    registry.beginParamGesture (nullptr, 5);   // the unit joins in
    registry.endParamGesture (&control, 5);
    registry.setParamValue (nullptr, 5, 0.75f);
    registry.endParamGesture (nullptr, 5);

    auto events = host.take();
    ASSERT_EQ (events.size(), 4u);
    EXPECT_EQ (events[0].kind, 'b');
    EXPECT_EQ (events[1].kind, 'v');
    EXPECT_EQ (events[1].value, 0.25f);
    EXPECT_EQ (events[2].kind, 'v');
    EXPECT_EQ (events[2].value, 0.75f);
    EXPECT_EQ (events[3].kind, 'e');
    EXPECT_EQ (param (5).getValue(), 0.75f);

    // The host's own value came from the registry: nothing goes back.
    krtest::pumpPending();
    EXPECT_EQ (registry.getParamValue (5), 0.75f);
}

TEST_F (DawParameter, TypedTextIsTheNormalisedValueItself)
{
    const std::pair<const char*, float> cases[] = {
        { "  +0.5", 0.5f },
        { "0,25", 0.25f },
        { "+ +1", 1.0f },
        { "abc", 0.0f },
        { "-3 dB", 0.0f },
        { "1.5", 1.0f },
        { "0.75", 0.75f },
        { "600 ms", 1.0f },
        { "", 0.0f },
        { "-", 0.0f },
        { "99999999999999999999999999999999999999999999", 1.0f },
    };

    for (auto [text, expected] : cases)
        EXPECT_EQ (param (1).getValueForText (text), expected) << text;
}

TEST_F (DawParameter, WhileTheHostProcessesItHearsRegistryChangesFromTheAudioCallback)
{
    auto& registry = plugin.getParamsManager();
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    plugin.prepareToPlay (48000.0, 256);

    std::thread::id heardOn;
    const auto processOnAudioThread = [&] {
        std::thread audio ([&] { plugin.processBlock (buffer, midi); heardOn = std::this_thread::get_id(); });
        const auto id = audio.get_id();
        audio.join();
        return id;
    };

    processOnAudioThread();

    registry.beginParamGesture (nullptr, 6);
    registry.setParamValue (nullptr, 6, 1.0f);
    registry.endParamGesture (nullptr, 6);

    EXPECT_EQ (param (6).getValue(), 1.0f) << "the host reads the new value at once";
    EXPECT_TRUE (host.take().empty()) << "but is told only from its audio callback";

    const auto audioThread = processOnAudioThread();
    const auto events = host.take();
    ASSERT_EQ (events.size(), 3u);
    EXPECT_EQ (events[0].kind, 'b');
    EXPECT_EQ (events[1].kind, 'v');
    EXPECT_EQ (events[1].value, 1.0f);
    EXPECT_EQ (events[2].kind, 'e');
    EXPECT_EQ (heardOn, audioThread);
    EXPECT_TRUE (plugin.getHostNotifications().isEmpty());
}

TEST_F (DawParameter, AHostWriteMadeBeforeTheHostHeardOfAQueuedChangeDoesNotUndoIt)
{
    // Ardour in Touch plays its lane back into the plug-in at the start of each block, before the
    // audio callback, until it hears the begin. The unit's move must win over that write.
    auto& registry = plugin.getParamsManager();
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    plugin.prepareToPlay (48000.0, 256);

    const auto hostBlock = [&] (std::function<void()> beforeCallback) {
        std::thread audio ([&] { beforeCallback(); plugin.processBlock (buffer, midi); });
        audio.join();
    };

    hostBlock ([] {});
    Probe unit;
    registry.addParamListener (&unit, 1, KrParamsManager::registerOnly);

    registry.beginParamGesture (&unit, 1);
    registry.setParamValue (&unit, 1, 0.1f);

    // The lane's value for INPUT, and a host write of a parameter with nothing queued.
    hostBlock ([this] { param (1).setValue (0.0f); param (4).setValue (0.5f); });

    EXPECT_EQ (param (1).getValue(), 0.1f) << "the host reads the unit's value when it hears the begin";
    auto events = host.take();
    ASSERT_EQ (events.size(), 2u);
    EXPECT_EQ (events[0].kind, 'b');
    EXPECT_EQ (events[1].kind, 'v');
    EXPECT_EQ (events[1].value, 0.1f);

    krtest::pumpPending();
    EXPECT_EQ (registry.getParamValue (1), 0.1f);
    EXPECT_TRUE (unit.seen.empty()) << "the lane's value would have gone back to the unit";
    EXPECT_EQ (registry.getParamValue (4), 0.5f) << "a parameter with nothing queued takes host writes";

    // Told: the host's writes count again.
    hostBlock ([this] { param (1).setValue (0.3f); });
    krtest::pumpPending();
    EXPECT_EQ (registry.getParamValue (1), 0.3f);
    ASSERT_EQ (unit.seen.size(), 1u);
    EXPECT_EQ (unit.seen[0].second, 0.3f);

    registry.endParamGesture (&unit, 1);
    registry.removeParamListener (&unit, 1);
}

TEST_F (DawParameter, AHostWriteRacingWithAChangeFromTheUnitNeverReplacesIt)
{
    // The unit's change (message thread) and a host write (audio thread) start together, round
    // after round. Whatever the interleaving, the host then hears the unit's value, so that is
    // the value the parameter and the registry must end on: a write that slipped in between
    // the change being stored and being queued would leave the host, the parameter and the
    // unit disagreeing.
    auto& registry = plugin.getParamsManager();
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    plugin.prepareToPlay (48000.0, 256);
    Probe unit;
    registry.addParamListener (&unit, 4, KrParamsManager::registerOnly);

    constexpr int rounds = 20000;
    std::atomic<int> started { -1 }, written { -1 }, deliver { -1 }, delivered { -1 };

    std::thread audio ([&] {
        for (int r = 0; r < rounds; ++r)
        {
            while (started.load() < r)
                std::this_thread::yield();
            param (4).setValue ((float) (r % 7) / 8.0f + 0.0625f);
            written.store (r);

            while (deliver.load() < r)
                std::this_thread::yield();
            plugin.processBlock (buffer, midi);
            delivered.store (r);
        }
    });

    int failures = 0;

    for (int r = 0; r < rounds && failures < 5; ++r)
    {
        const float fromUnit = (float) (r % 5) / 4.0f;
        started.store (r);
        registry.setParamValue (&unit, 4, fromUnit);

        while (written.load() < r)
            std::this_thread::yield();
        deliver.store (r);
        while (delivered.load() < r)
            std::this_thread::yield();
        krtest::pumpPending();

        const auto events = host.take();
        const bool told = ! events.empty() && events.back().kind == 'v' && events.back().value == param (4).getValue();
        const bool agree = registry.getParamValue (4) == fromUnit && told;

        if (! agree)
        {
            ADD_FAILURE() << "round " << r << ": unit " << fromUnit << ", parameter " << param (4).getValue()
                          << ", registry " << registry.getParamValue (4);
            ++failures;
        }
    }

    for (int r = 0; r < rounds; ++r)
    {
        started.store (r);
        deliver.store (r);
    }

    audio.join();
    registry.removeParamListener (&unit, 4);
}

TEST_F (DawParameter, WhileSuspendedAChangeIsHeldTheRegistryMovesOnAndHostWritesWaitForIt)
{
    krtest::ManualClock clock;   // stands still but for the long suspend
    auto& registry = plugin.getParamsManager();
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    plugin.prepareToPlay (48000.0, 256);
    std::thread ([&] { plugin.processBlock (buffer, midi); }).join();
    Probe unit;
    registry.addParamListener (&unit, 7, KrParamsManager::registerOnly);

    // effMainsChanged off (Ardour deactivates the plug-in in its processor box; the client
    // calls releaseResources), then the unit turns a parameter, for a long while.
    plugin.releaseResources();
    registry.beginParamGesture (&unit, 7);
    registry.setParamValue (&unit, 7, 0.5f);
    registry.setParamValue (&unit, 7, 0.625f);
    registry.endParamGesture (&unit, 7);
    clock.advance (600000);
    krtest::pumpMessages (50);
    EXPECT_TRUE (host.take().empty()) << "told outside the audio callback";
    EXPECT_EQ (param (7).getValue(), 0.625f) << "the host reads the new value at once";

    // Ardour plays a lane back into a deactivated plug-in from its audio thread, without the
    // callback: the host has not heard of the unit's change, which stands. A parameter with
    // nothing held takes the host's write.
    std::thread ([&] { param (7).setValue (0.0f); param (3).setValue (0.25f); }).join();
    krtest::pumpPending();
    EXPECT_EQ (registry.getParamValue (7), 0.625f);
    EXPECT_EQ (param (7).getValue(), 0.625f);
    EXPECT_TRUE (unit.seen.empty()) << "the lane's value would have gone back to the unit";
    EXPECT_EQ (registry.getParamValue (3), 0.25f);
    EXPECT_TRUE (host.take().empty());

    // Resumed: the first block tells the change whole, and the host's writes count again.
    plugin.prepareToPlay (48000.0, 256);
    std::thread ([&] { plugin.processBlock (buffer, midi); }).join();
    const auto events = host.take();
    ASSERT_EQ (events.size(), 3u);
    EXPECT_EQ (events[0].kind, 'b');
    EXPECT_EQ (events[1].kind, 'v');
    EXPECT_EQ (events[1].value, 0.625f);
    EXPECT_EQ (events[2].kind, 'e');
    EXPECT_TRUE (plugin.getHostNotifications().isEmpty());

    std::thread ([&] { param (7).setValue (0.25f); }).join();
    krtest::pumpPending();
    EXPECT_EQ (registry.getParamValue (7), 0.25f);
    ASSERT_EQ (unit.seen.size(), 1u);
    EXPECT_EQ (unit.seen[0].second, 0.25f);
    registry.removeParamListener (&unit, 7);
}

TEST (DawParameterClose, WhatTheAudioThreadHasNotToldWhenTheHostClosesThePlugInIsToldNowhereElse)
{
    krtest::ManualClock clock;

    for (const bool suspended : { true, false })
    {
        HostView host;
        auto plugin = std::make_unique<OlvexPluginInstance>();
        plugin->getHostNotifications().setDelivery (KrHostNotificationQueue::Delivery::audioThread);
        plugin->addListener (&host);
        krtest::pumpPending();

        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        plugin->prepareToPlay (48000.0, 256);
        std::thread ([&] { plugin->processBlock (buffer, midi); }).join();

        auto& registry = plugin->getParamsManager();
        registry.beginParamGesture (nullptr, 4);
        registry.setParamValue (nullptr, 4, 0.25f);
        registry.endParamGesture (nullptr, 4);

        // effMainsChanged off and effClose at once, before any idle call.
        if (suspended)
            plugin->releaseResources();

        EXPECT_FALSE (plugin->getHostNotifications().isEmpty()) << "nothing told before the close";
        plugin.reset();
        EXPECT_TRUE (host.take().empty()) << (suspended ? "suspended" : "resumed");
    }
}

namespace
{
/** A host that answers a value it is told with a write of its own, from inside the call. */
struct AnsweringHost : juce::AudioProcessorListener
{
    std::function<void (int, float)> onValue;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float v) override
    {
        if (onValue)
            onValue (index, v);
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
};
}

TEST_F (DawParameter, AHostWriteMadeAfterItHeardTheChangeIsTaken)
{
    // The host answers from inside the audio callback that tells it.
    auto& registry = plugin.getParamsManager();
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    plugin.prepareToPlay (48000.0, 256);
    AnsweringHost answering;
    bool answered = false;
    answering.onValue = [&] (int index, float) {
        if (index == 4 && ! answered)
        {
            answered = true;
            param (4).setValue (0.75f);
        }
    };
    plugin.addListener (&answering);
    registry.setParamValue (nullptr, 4, 0.25f);
    std::thread ([&] { plugin.processBlock (buffer, midi); }).join();
    krtest::pumpPending();
    plugin.removeListener (&answering);

    EXPECT_TRUE (answered);
    EXPECT_EQ (param (4).getValue(), 0.75f);
    EXPECT_NE (registry.getParamValue (4), 0.25f) << "registry " << registry.getParamValue (4);
}

TEST_F (DawParameter, ByDefaultTheHostHearsRegistryChangesAtOnceOnTheMessageThreadAndItsLaterWritesCount)
{
    plugin.getHostNotifications().setDelivery (KrHostNotificationQueue::Delivery::messageThread);
    auto& registry = plugin.getParamsManager();
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    plugin.prepareToPlay (48000.0, 256);
    std::thread ([&] { plugin.processBlock (buffer, midi); }).join();

    registry.beginParamGesture (nullptr, 6);
    registry.setParamValue (nullptr, 6, 1.0f);
    registry.endParamGesture (nullptr, 6);

    // Told inside the change, while the host processes, with nothing left queued.
    const auto events = host.take();
    ASSERT_EQ (events.size(), 3u);
    EXPECT_EQ (events[0].kind, 'b');
    EXPECT_EQ (events[1].kind, 'v');
    EXPECT_EQ (events[1].value, 1.0f);
    EXPECT_EQ (events[2].kind, 'e');
    EXPECT_TRUE (plugin.getHostNotifications().isEmpty());
    EXPECT_FALSE (plugin.getHostNotifications().hasQueued (6));

    // The audio callback tells it nothing more, and the host's next write is taken.
    std::thread ([&] { plugin.processBlock (buffer, midi); param (6).setValue (0.25f); }).join();
    EXPECT_TRUE (host.take().empty());
    krtest::pumpPending();
    EXPECT_EQ (registry.getParamValue (6), 0.25f);
}

TEST_F (DawParameter, TheHostToldFromTheMessageThreadNeverKeepsAValueTheParameterDoesNotHold)
{
    // The unit's change (message thread, which now tells the host inside the change) and a host
    // write (audio thread) start together, round after round. The host must end on what the
    // parameter and the registry hold: either the write was ignored and the host last heard the
    // unit's value, or the write came after the host heard it and was taken. A write that slipped
    // in between the change being stored and being told would leave the host believing the
    // unit's value while the parameter holds the write.
    plugin.getHostNotifications().setDelivery (KrHostNotificationQueue::Delivery::messageThread);
    auto& registry = plugin.getParamsManager();
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    plugin.prepareToPlay (48000.0, 256);
    Probe unit;
    registry.addParamListener (&unit, 4, KrParamsManager::registerOnly);

    // When the host heard each value and when each write returned, on one count.
    std::atomic<int> clock { 0 }, heardAt { -1 }, writeReturnedAt { -1 };
    AnsweringHost stamping;
    stamping.onValue = [&] (int index, float) {
        if (index == 4)
            heardAt.store (++clock);
    };
    plugin.addListener (&stamping);

    constexpr int rounds = 20000;
    std::atomic<int> started { -1 }, written { -1 };

    std::thread audio ([&] {
        for (int r = 0; r < rounds; ++r)
        {
            while (started.load() < r)
                std::this_thread::yield();
            plugin.processBlock (buffer, midi);
            param (4).setValue ((float) (r % 7) / 8.0f + 0.0625f);
            writeReturnedAt.store (++clock);
            written.store (r);
        }
    });

    int failures = 0;

    for (int r = 0; r < rounds && failures < 5; ++r)
    {
        const float fromUnit = (float) (r % 5) / 4.0f;
        const float fromHost = (float) (r % 7) / 8.0f + 0.0625f;
        started.store (r);
        registry.setParamValue (&unit, 4, fromUnit);

        while (written.load() < r)
            std::this_thread::yield();
        krtest::pumpPending();
        host.take();

        const auto held = param (4).getValue();
        const bool agree = held == registry.getParamValue (4)
            && (held == fromUnit || (held == fromHost && writeReturnedAt.load() > heardAt.load()));

        if (! agree)
        {
            ADD_FAILURE() << "round " << r << ": unit " << fromUnit << ", host " << fromHost << ", parameter " << held
                          << ", registry " << registry.getParamValue (4);
            ++failures;
        }
    }

    for (int r = 0; r < rounds; ++r)
        started.store (r);

    audio.join();
    plugin.removeListener (&stamping);
    registry.removeParamListener (&unit, 4);
}
