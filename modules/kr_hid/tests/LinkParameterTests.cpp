#include <gtest/gtest.h>
#include <kr_hid/kr_hid.h>
#include "support/MessagePump.h"

#include <thread>

namespace
{
    /** What the registry told one listener, in order. */
    struct Recorder : KrParamsManager::AutomatableParamListener
    {
        using KrParamsManager::AutomatableParamListener::paramValueChanged;
        using KrParamsManager::AutomatableParamListener::paramGestureChanged;

        void paramValueChanged (int, float v) override         { events.push_back ("set " + juce::String (v)); times.push_back (now()); }
        void paramGestureChanged (int, bool starting) override { events.push_back (starting ? "begin" : "end"); times.push_back (now()); }

        static double now() { return juce::Time::getMillisecondCounterHiRes(); }

        std::vector<juce::String> events;
        std::vector<double> times;
    };

    struct NaRecorder : KrParamsManager::NonAutomatableParamListener
    {
        void nonAutomatableParamValueChanged (int, juce::var v) override { heard.push_back (v); }
        std::vector<juce::var> heard;
    };

    /** A byte field at byte 5: the value is the byte; decoding divides by 100. */
    void writeByte5 (char* frame, int n) { frame[5] = (char) n; }

    class LinkFixture : public ::testing::Test
    {
    protected:
        LinkFixture()
        {
            registry.appendAutomatableParam (nullptr, 0.25f);
            registry.appendNonAutomatableParam (juce::var (false));   // 0: the connection flag
            registry.appendNonAutomatableParam (juce::var (0));       // 1: an int setting
            registry.addParamListener (&recorder, 0, KrParamsManager::registerOnly);
            registry.addNonAutomatableParamListener (&naRecorder, 0, KrParamsManager::registerOnly);
            registry.addNonAutomatableParamListener (&naRecorder, 1, KrParamsManager::registerOnly);

            link = std::make_unique<HidAutomatableParameter> (&registry, 0,
                                                              [] (int n) { return (float) n / 100.0f; },
                                                              [] (float v) { return (int) (v * 100.0f); },
                                                              writeByte5);
            registry.addParamListener (link.get(), 0, KrParamsManager::registerOnly);
        }

        ~LinkFixture() override
        {
            link.reset();
            registry.removeParamListener (&recorder, 0);
            registry.removeNonAutomatableParamListener (&naRecorder, 0);
            registry.removeNonAutomatableParamListener (&naRecorder, 1);
        }

        /** The byte an answered frame would carry, or -1 when the link object wrote nothing. */
        int send()
        {
            char frame[64] = {};
            frame[5] = (char) 0xEE;
            return link->shouldUpdate (frame) ? (int) (std::uint8_t) frame[5] : -1;
        }

        KrParamsManager registry;
        Recorder recorder;
        NaRecorder naRecorder;
        std::unique_ptr<HidAutomatableParameter> link;
    };
}

TEST_F (LinkFixture, ARegistryChangeGoesOutOnceUnlessItEqualsTheLastValueSeen)
{
    EXPECT_EQ (send(), -1);                      // nothing pending at creation without paramInit

    link->paramInit (0.25f);
    EXPECT_EQ (send(), 25);
    EXPECT_EQ (send(), -1);

    registry.setParamValue (nullptr, 0, 0.5f);
    EXPECT_EQ (link->valueToSend.load(), 50);
    EXPECT_EQ (send(), 50);
    EXPECT_EQ (link->awaitingAck.load(), 50);
    EXPECT_TRUE (link->isTimerRunning (HidAutomatableParameter::repeatTimer));

    registry.setParamValue (nullptr, 0, 0.5f);   // the same float: nothing to send
    EXPECT_EQ (send(), -1);

    registry.setParamValue (nullptr, 0, std::numeric_limits<float>::quiet_NaN());
    registry.setParamValue (nullptr, 0, std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE (link->sendPending.load());      // NaN never equals what was seen
}

TEST_F (LinkFixture, TheEchoEndsTheWaitAndAMissingEchoRepeatsTheValue)
{
    registry.setParamValue (nullptr, 0, 0.5f);
    ASSERT_EQ (send(), 50);

    // No echo yet: each repeat marks the value for the next answered frame again.
    for (int i = 0; i < 3; ++i)
    {
        link->timerCallback (HidAutomatableParameter::repeatTimer);
        EXPECT_EQ (send(), 50) << i;
    }

    // Values other than the awaited one are not taken while it is awaited.
    link->checkAndSendHidChanges (70);
    EXPECT_EQ (link->lastHwValue.load(), -1);
    EXPECT_FALSE (link->isUpdatePending());

    link->checkAndSendHidChanges (50);
    EXPECT_EQ (link->awaitingAck.load(), -1);
    EXPECT_EQ (link->lastHwValue.load(), 50);
    EXPECT_FALSE (link->isTimerRunning (HidAutomatableParameter::repeatTimer));
    EXPECT_FALSE (link->isUpdatePending());      // the echo is not a change from the unit

    link->timerCallback (HidAutomatableParameter::repeatTimer);   // a repeat already on its way
    EXPECT_EQ (send(), -1);
    krtest::pumpMessages (20);
    EXPECT_TRUE (recorder.events.empty() || recorder.events == std::vector<juce::String> { "set 0.5" });
}

TEST_F (LinkFixture, AValueTheUnitShowsAlreadyIsClearedByTheRepeatWithoutAResend)
{
    link->checkAndSendHidChanges (50);           // the unit reports 50 first
    krtest::pumpPending();
    link->timerCallback (HidAutomatableParameter::gestureTimer);

    registry.setParamValue (nullptr, 0, 0.501f); // encodes as 50 again: no change reported
    ASSERT_EQ (send(), 50);
    link->checkAndSendHidChanges (50);           // unchanged: returns at once
    EXPECT_EQ (link->awaitingAck.load(), 50);

    link->timerCallback (HidAutomatableParameter::repeatTimer);
    EXPECT_EQ (link->awaitingAck.load(), -1);
    EXPECT_FALSE (link->isTimerRunning (HidAutomatableParameter::repeatTimer));
    EXPECT_EQ (send(), -1);
}

TEST_F (LinkFixture, ANewerValuePendingWhenTheRepeatFindsTheOldOneShownStillGoesOut)
{
    link->checkAndSendHidChanges (50);
    krtest::pumpPending();
    link->timerCallback (HidAutomatableParameter::gestureTimer);

    registry.setParamValue (nullptr, 0, 0.505f);
    ASSERT_EQ (send(), 50);
    registry.setParamValue (nullptr, 0, 0.8f);   // before the next frame

    link->timerCallback (HidAutomatableParameter::repeatTimer);
    EXPECT_EQ (link->awaitingAck.load(), -1);
    EXPECT_EQ (send(), 80);
}

TEST_F (LinkFixture, AUnitChangeReachesTheRegistryInsideAGestureAndIsNotSentBack)
{
    link->checkAndSendHidChanges (40);
    link->checkAndSendHidChanges (40);           // unchanged: nothing more
    EXPECT_TRUE (link->isUpdatePending());
    krtest::pumpPending();

    EXPECT_EQ (recorder.events, (std::vector<juce::String> { "begin", "set 0.4" }));
    EXPECT_EQ (registry.getParamValue (0), 0.4f);
    EXPECT_EQ (link->value, 0.4f);
    EXPECT_EQ (registry.getGestureCount (0), 1);
    EXPECT_EQ (link->getTimerInterval (HidAutomatableParameter::gestureTimer), 300);
    EXPECT_EQ (send(), -1);                      // its own change is not sent back

    ASSERT_TRUE (krtest::pumpUntil ([&] { return recorder.events.size() == 3; }, 2000));
    EXPECT_EQ (recorder.events.back(), "end");
    EXPECT_GE (recorder.times[2] - recorder.times[1], 280.0);
    EXPECT_EQ (registry.getGestureCount (0), 0);
}

TEST_F (LinkFixture, AStreamOfUnitValuesIsOneGesture)
{
    for (int n = 10; n <= 14; ++n)
    {
        link->checkAndSendHidChanges (n);
        krtest::pumpPending();
        krtest::pumpMessages (40);
    }

    ASSERT_EQ (recorder.events.front(), "begin");
    EXPECT_EQ (std::count (recorder.events.begin(), recorder.events.end(), "begin"), 1);
    EXPECT_EQ (std::count (recorder.events.begin(), recorder.events.end(), "end"), 0);

    // Three times about 40 ms, but never under 100 ms.
    const auto interval = link->getTimerInterval (HidAutomatableParameter::gestureTimer);
    EXPECT_GE (interval, 100);
    EXPECT_LE (interval, 400);
    ASSERT_TRUE (krtest::pumpUntil ([&] { return recorder.events.back() == "end"; }, 2000));
    EXPECT_EQ (std::count (recorder.events.begin(), recorder.events.end(), "end"), 1);
}

TEST (HidAutomatableParameterTiming, GestureIntervalIsThreeTimesTheGapWithinLimits)
{
    const std::pair<juce::int64, int> cases[] = {
        { 50, 150 }, { 10, 100 }, { 0, 100 }, { 33, 100 }, { 34, 102 }, { 200, 600 },
        { 333, 999 }, { 334, 1000 }, { 2000, 1000 }, { -5, 100 }, { 0x7FFFFFFF, 1000 }
    };

    for (auto [gap, interval] : cases)
        EXPECT_EQ (HidAutomatableParameter::gestureIntervalFor (gap), interval) << gap;
}

TEST_F (LinkFixture, DeletingTheLinkDuringAUnitGestureEndsIt)
{
    link->checkAndSendHidChanges (40);
    krtest::pumpPending();
    ASSERT_EQ (registry.getGestureCount (0), 1);

    link.reset();
    EXPECT_EQ (registry.getGestureCount (0), 0);
    EXPECT_EQ (recorder.events.back(), "end");
    EXPECT_EQ (registry.getAutomatableParam (0).listeners.size(), 1u);   // the recorder alone
}

TEST_F (LinkFixture, ADeliveryStillQueuedWhenTheLinkGoesNeverArrives)
{
    link->checkAndSendHidChanges (40);
    link.reset();
    krtest::pumpMessages (20);
    EXPECT_TRUE (recorder.events.empty());
    EXPECT_EQ (registry.getParamValue (0), 0.25f);
}

//==============================================================================
TEST_F (LinkFixture, NonAutomatableLinkSendsItsCurrentValueAndComparesKinds)
{
    registry.setNonAutomatableParamValue (nullptr, 1, juce::var (3));
    HidNonAutomatableParameter na (&registry, 1,
                                   [] (int n) { return juce::var (n >> 4); },
                                   [] (const juce::var& x) { return ((int) (double) x) << 4; },
                                   writeByte5);

    ASSERT_EQ (registry.getNonAutomatableParam (1).listeners.size(), 2u);
    char frame[64] = {};
    ASSERT_TRUE (na.shouldUpdate (frame));       // the current value, pending from the start
    EXPECT_EQ (frame[5], 0x30);
    EXPECT_FALSE (na.shouldUpdate (frame));

    // The unit reports 1 (0x10); it reaches the registry as a double.
    na.checkAndSendHidChanges (0x30);            // the echo
    na.checkAndSendHidChanges (0x10);
    krtest::pumpPending();
    const auto& v = registry.getNonAutomatableParamValue (1);
    EXPECT_TRUE (v.isDouble());
    EXPECT_EQ ((double) v, 1.0);
    EXPECT_FALSE (na.shouldUpdate (frame));      // not sent back

    // A view sets the int 1: the kind differs from the 1.0 the link saw, so it counts as a change.
    registry.setNonAutomatableParamValue (nullptr, 1, juce::var (1));
    EXPECT_TRUE (na.shouldUpdate (frame));
    EXPECT_EQ (frame[5], 0x10);
    registry.setNonAutomatableParamValue (nullptr, 1, juce::var (1));
    EXPECT_FALSE (na.shouldUpdate (frame));

    // The unit showed 1 already: the repeat clears the wait without sending again.
    na.timerCallback();
    EXPECT_FALSE (na.shouldUpdate (frame));
    EXPECT_EQ (na.awaitingAck.load(), -1);

    // No echo: repeated each second; an echo ends it.
    registry.setNonAutomatableParamValue (nullptr, 1, juce::var (2));
    ASSERT_TRUE (na.shouldUpdate (frame));
    na.timerCallback();
    EXPECT_TRUE (na.shouldUpdate (frame));
    EXPECT_EQ (frame[5], 0x20);
    na.checkAndSendHidChanges (0x20);
    EXPECT_FALSE (na.isTimerRunning());
    na.timerCallback();
    EXPECT_FALSE (na.shouldUpdate (frame));
}

TEST_F (LinkFixture, NonAutomatableLinkLeavesTheRegistryWhenDestroyed)
{
    {
        HidNonAutomatableParameter na (&registry, 1, [] (int n) { return juce::var (n); },
                                       [] (const juce::var& x) { return (int) (double) x; }, writeByte5);
        registry.addNonAutomatableParamListener (&na, 1, KrParamsManager::registerOnly);
        na.checkAndSendHidChanges (7);
    }

    EXPECT_EQ (registry.getNonAutomatableParam (1).listeners.size(), 1u);
    krtest::pumpMessages (20);
    EXPECT_TRUE (naRecorder.heard.empty());

    // An index the registry does not have sends the encoding of -1.
    HidNonAutomatableParameter outside (&registry, 99, [] (int n) { return juce::var (n); },
                                        [] (const juce::var& x) { return (int) (double) x; }, writeByte5);
    EXPECT_EQ (outside.valueToSend.load(), -1);
}

//==============================================================================
TEST_F (LinkFixture, ThreadBarrierDeliversTheLatestValueOnceAndOnlyWhenItDiffers)
{
    ThreadBarierNonAutomatableParameter flag (&registry, 0);

    flag.storeValue (juce::var (true));
    flag.storeValue (juce::var (true));
    krtest::pumpMessages (20);
    ASSERT_EQ (naRecorder.heard.size(), 1u);
    EXPECT_TRUE ((bool) registry.getNonAutomatableParamValue (0));

    flag.storeValue (juce::var (true));          // equal to the registry's: no change
    krtest::pumpMessages (20);
    EXPECT_EQ (naRecorder.heard.size(), 1u);

    flag.storeValue (juce::var (true));
    flag.storeValue (juce::var (false));         // only the latest counts
    krtest::pumpMessages (20);
    ASSERT_EQ (naRecorder.heard.size(), 2u);
    EXPECT_FALSE ((bool) naRecorder.heard.back());
}

TEST_F (LinkFixture, ThreadBarrierStoresFromAnotherThreadAreSafe)
{
    ThreadBarierNonAutomatableParameter flag (&registry, 0);
    std::atomic<bool> done { false };

    std::thread other ([&]
    {
        for (int i = 0; i < 2000; ++i)
            flag.storeValue (juce::var ((i & 1) == 0));

        flag.storeValue (juce::var (true));
        done = true;
    });

    while (! done)
        krtest::pumpPending();

    other.join();
    krtest::pumpMessages (20);
    EXPECT_TRUE ((bool) registry.getNonAutomatableParamValue (0));
}

TEST_F (LinkFixture, HidThreadAndMessageThreadMayWorkTheLinkAtOnce)
{
    // The HID thread's side (frames written and read) against the message thread's (registry
    // changes, repeats, deliveries): ThreadSanitizer watches the shared fields.
    std::atomic<bool> stop { false };

    std::thread hid ([&]
    {
        char frame[64] = {};
        int n = 0;

        while (! stop)
        {
            link->shouldUpdate (frame);
            link->checkAndSendHidChanges ((n++ / 3) % 90);
            link->checkAndSendHidChanges (link->awaitingAck.load() >= 0 ? link->awaitingAck.load() : 1);
        }
    });

    for (int i = 0; i < 400; ++i)
    {
        registry.setParamValue (nullptr, 0, (float) (i % 100) / 100.0f);
        link->timerCallback (HidAutomatableParameter::repeatTimer);
        krtest::pumpPending();
    }

    stop = true;
    hid.join();
    krtest::pumpPending();

    // Whatever the interleaving, the link object is left in one of its three states.
    const bool idle = ! link->sendPending && link->awaitingAck == -1;
    const bool pending = link->sendPending.load();
    const bool awaiting = link->awaitingAck != -1;
    EXPECT_TRUE (idle || pending || awaiting);
}
