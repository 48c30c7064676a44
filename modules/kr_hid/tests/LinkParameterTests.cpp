#include <gtest/gtest.h>
#include <kr_hid/kr_hid.h>
#include "support/ManualClock.h"
#include "support/MessagePump.h"

#include <cmath>
#include <thread>

namespace
{
/** What the registry told one listener, in order. */
struct Recorder : KrParamsManager::AutomatableParamListener
{
    using KrParamsManager::AutomatableParamListener::paramGestureChanged;
    using KrParamsManager::AutomatableParamListener::paramValueChanged;

    void paramValueChanged (int, float v) override
    {
        events.push_back ("set " + juce::String (v));
        times.push_back (kr::clock::nowMs());
    }
    void paramGestureChanged (int, bool starting) override
    {
        events.push_back (starting ? "begin" : "end");
        times.push_back (kr::clock::nowMs());
    }

    std::vector<juce::String> events;
    /** kr::clock time of each event. */
    std::vector<juce::int64> times;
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

        link = std::make_unique<HidAutomatableParameter> (
            &registry, 0,
            [] (int n) { return (float) n / 100.0f; },
            [] (float v) { return std::isnan (v) ? -2 : (int) (v * 100.0f); },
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

    /** The unit reports n at clock time ms; the delivery is dispatched at once. */
    void unitValueAt (juce::int64 ms, int n)
    {
        clock.set (ms);
        link->checkAndSendHidChanges (n);
        krtest::pumpPending();
    }

    /** The repeat timer's call once the clock has moved on by ms. */
    void repeatAfter (int ms)
    {
        clock.advance (ms);
        link->timerCallback (HidAutomatableParameter::repeatTimer);
    }

    krtest::ManualClock clock;
    KrParamsManager registry;
    Recorder recorder;
    NaRecorder naRecorder;
    std::unique_ptr<HidAutomatableParameter> link;
};
}

TEST_F (LinkFixture, ARegistryChangeGoesOutOnceUnlessItEqualsTheLastValueSeen)
{
    EXPECT_EQ (send(), -1);   // nothing pending at creation without paramInit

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
    EXPECT_TRUE (link->sendPending.load());   // NaN never equals what was seen
}

TEST_F (LinkFixture, TheEchoEndsTheWaitAndAMissingEchoRepeatsTheValue)
{
    registry.setParamValue (nullptr, 0, 0.5f);
    ASSERT_EQ (send(), 50);

    // No echo yet: each repeat, one second after the send or the last repeat, marks the value
    // for the next answered frame again. A timer that fires early waits out the rest.
    for (int i = 0; i < 3; ++i)
    {
        repeatAfter (999);
        EXPECT_EQ (send(), -1) << i;
        EXPECT_EQ (link->getTimerInterval (HidAutomatableParameter::repeatTimer), 1) << i;
        repeatAfter (1);
        EXPECT_EQ (send(), 50) << i;
        EXPECT_EQ (link->getTimerInterval (HidAutomatableParameter::repeatTimer), 1000) << i;
    }

    // Values other than the awaited one are not taken while it is awaited.
    link->checkAndSendHidChanges (70);
    EXPECT_EQ (link->lastHwValue.load(), -1);
    EXPECT_FALSE (link->isUpdatePending());

    link->checkAndSendHidChanges (50);
    EXPECT_EQ (link->awaitingAck.load(), -1);
    EXPECT_EQ (link->lastHwValue.load(), 50);
    EXPECT_FALSE (link->isTimerRunning (HidAutomatableParameter::repeatTimer));
    EXPECT_FALSE (link->isUpdatePending());   // the echo is not a change from the unit

    repeatAfter (1000);   // a repeat already on its way
    EXPECT_EQ (send(), -1);
    krtest::pumpPending();
    EXPECT_TRUE (recorder.events.empty() || recorder.events == std::vector<juce::String> { "set 0.5" });
}

TEST_F (LinkFixture, AValueTheUnitShowsAlreadyIsClearedByTheRepeatWithoutAResend)
{
    link->checkAndSendHidChanges (50);   // the unit reports 50 first
    krtest::pumpPending();
    link->timerCallback (HidAutomatableParameter::gestureTimer);

    registry.setParamValue (nullptr, 0, 0.501f);   // encodes as 50 again: no change reported
    ASSERT_EQ (send(), 50);
    link->checkAndSendHidChanges (50);   // unchanged: returns at once
    EXPECT_EQ (link->awaitingAck.load(), 50);

    repeatAfter (1000);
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

    repeatAfter (1000);
    EXPECT_EQ (link->awaitingAck.load(), -1);
    EXPECT_EQ (send(), 80);
}

TEST_F (LinkFixture, AUnitChangeReachesTheRegistryInsideAGestureAndIsNotSentBack)
{
    link->checkAndSendHidChanges (40);
    link->checkAndSendHidChanges (40);   // unchanged: nothing more
    EXPECT_TRUE (link->isUpdatePending());
    krtest::pumpPending();

    EXPECT_EQ (recorder.events, (std::vector<juce::String> { "begin", "set 0.4" }));
    EXPECT_EQ (registry.getParamValue (0), 0.4f);
    EXPECT_EQ (link->value, 0.4f);
    EXPECT_EQ (registry.getGestureCount (0), 1);
    EXPECT_EQ (link->getTimerInterval (HidAutomatableParameter::gestureTimer), 300);
    EXPECT_EQ (send(), -1);   // its own change is not sent back

    // The gesture timer itself ends it, once the clock reaches the end.
    clock.advance (300);
    ASSERT_TRUE (krtest::pumpUntil ([&] { return recorder.events.size() == 3; }));
    EXPECT_EQ (recorder.events.back(), "end");
    EXPECT_EQ (recorder.times[2] - recorder.times[1], 300);
    EXPECT_EQ (registry.getGestureCount (0), 0);
}

TEST_F (LinkFixture, AGestureEndsAtItsDeadlineToTheMillisecond)
{
    // The unit's values at these times (ms) form one gesture, which ends this long after the
    // last: 300 ms after a single value, else three times the last interval within 100..1000.
    struct Case
    {
        std::vector<int> at;
        int endsAfterLast;
    };
    const Case cases[] = {
        { { 0 }, 300 },
        { { 0, 10, 20, 30, 40 }, 100 },
        { { 0, 50, 100, 150 }, 150 },
        { { 0, 200, 400, 600 }, 600 },
        { { 0, 100, 145 }, 135 },
        { { 0, 300, 633 }, 999 },
        { { 0, 300, 634 }, 1000 },
        { { 0, 900, 1800 }, 1000 },
    };

    juce::int64 base = clock.nowMs();
    int n = 1;

    for (auto& c : cases)
    {
        recorder.events.clear();
        recorder.times.clear();

        for (auto t : c.at)
            unitValueAt (base + t, n++);

        const auto last = base + c.at.back();
        const auto end = last + c.endsAfterLast;
        const auto label = juce::String (c.at.back()) + " +" + juce::String (c.endsAfterLast);

        EXPECT_EQ (std::count (recorder.events.begin(), recorder.events.end(), "begin"), 1) << label;
        EXPECT_EQ (recorder.events.front(), "begin") << label;
        EXPECT_EQ (link->lastUpdateMs, last) << label;
        EXPECT_EQ (link->getTimerInterval (HidAutomatableParameter::gestureTimer), c.endsAfterLast) << label;

        // A timer call a millisecond early leaves the gesture open and waits out the rest.
        clock.set (end - 1);
        link->timerCallback (HidAutomatableParameter::gestureTimer);
        EXPECT_EQ (registry.getGestureCount (0), 1) << label;
        EXPECT_TRUE (link->isTimerRunning (HidAutomatableParameter::gestureTimer)) << label;
        EXPECT_EQ (link->getTimerInterval (HidAutomatableParameter::gestureTimer), 1) << label;

        // At the deadline the running timer ends it.
        clock.set (end);
        ASSERT_TRUE (krtest::pumpUntil ([&] { return registry.getGestureCount (0) == 0; })) << label;
        EXPECT_EQ (recorder.events.back(), "end") << label;
        EXPECT_EQ (recorder.times.back(), end) << label;
        EXPECT_EQ (std::count (recorder.events.begin(), recorder.events.end(), "end"), 1) << label;
        EXPECT_FALSE (link->isTimerRunning (HidAutomatableParameter::gestureTimer)) << label;

        base = end + 5000;
    }
}

TEST_F (LinkFixture, ValuesTwoSecondsApartEachHaveAGestureOfTheirOwn)
{
    const auto base = clock.nowMs();
    unitValueAt (base, 10);
    clock.set (base + 300);
    link->timerCallback (HidAutomatableParameter::gestureTimer);
    unitValueAt (base + 2000, 11);
    clock.set (base + 2300);
    link->timerCallback (HidAutomatableParameter::gestureTimer);

    EXPECT_EQ (recorder.events, (std::vector<juce::String> { "begin", "set 0.1", "end", "begin", "set 0.11", "end" }));
    EXPECT_EQ (recorder.times, (std::vector<juce::int64> { base, base, base + 300, base + 2000, base + 2000, base + 2300 }));
}

TEST (HidAutomatableParameterTiming, GestureIntervalIsThreeTimesTheGapWithinLimits)
{
    const std::pair<juce::int64, int> cases[] = {
        { 50, 150 }, { 10, 100 }, { 0, 100 }, { 33, 100 }, { 34, 102 }, { 200, 600 }, { 333, 999 }, { 334, 1000 }, { 2000, 1000 }, { -5, 100 }, { 0x7FFFFFFF, 1000 },
        // Gaps that 32 bits would cut short.
        { ((juce::int64) 1 << 32) + 50, 1000 },
        { std::numeric_limits<juce::int64>::max(), 1000 }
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
    krtest::pumpPending();
    EXPECT_TRUE (recorder.events.empty());
    EXPECT_EQ (registry.getParamValue (0), 0.25f);
}

//==============================================================================
TEST_F (LinkFixture, NonAutomatableLinkSendsItsCurrentValueAndComparesKinds)
{
    registry.setNonAutomatableParamValue (nullptr, 1, juce::var (3));
    HidNonAutomatableParameter na (
        &registry, 1,
        [] (int n) { return juce::var (n >> 4); },
        [] (const juce::var& x) { return ((int) (double) x) << 4; },
        writeByte5);

    ASSERT_EQ (registry.getNonAutomatableParam (1).listeners.size(), 2u);
    char frame[64] = {};
    ASSERT_TRUE (na.shouldUpdate (frame));   // the current value, pending from the start
    EXPECT_EQ (frame[5], 0x30);
    EXPECT_FALSE (na.shouldUpdate (frame));

    // The unit reports 1 (0x10); it reaches the registry as a double.
    na.checkAndSendHidChanges (0x30);   // the echo
    na.checkAndSendHidChanges (0x10);
    krtest::pumpPending();
    const auto& v = registry.getNonAutomatableParamValue (1);
    EXPECT_TRUE (v.isDouble());
    EXPECT_EQ ((double) v, 1.0);
    EXPECT_FALSE (na.shouldUpdate (frame));   // not sent back

    // A view sets the int 1: the kind differs from the 1.0 the link saw, so it counts as a change.
    registry.setNonAutomatableParamValue (nullptr, 1, juce::var (1));
    EXPECT_TRUE (na.shouldUpdate (frame));
    EXPECT_EQ (frame[5], 0x10);
    registry.setNonAutomatableParamValue (nullptr, 1, juce::var (1));
    EXPECT_FALSE (na.shouldUpdate (frame));

    // The unit showed 1 already: the repeat clears the wait without sending again. A timer call
    // before the second is up does nothing yet.
    clock.advance (999);
    na.timerCallback();
    EXPECT_EQ (na.awaitingAck.load(), 0x10);
    EXPECT_EQ (na.getTimerInterval(), 1);
    clock.advance (1);
    na.timerCallback();
    EXPECT_FALSE (na.shouldUpdate (frame));
    EXPECT_EQ (na.awaitingAck.load(), -1);

    // No echo: repeated each second; an echo ends it.
    registry.setNonAutomatableParamValue (nullptr, 1, juce::var (2));
    ASSERT_TRUE (na.shouldUpdate (frame));
    clock.advance (1000);
    na.timerCallback();
    EXPECT_TRUE (na.shouldUpdate (frame));
    EXPECT_EQ (frame[5], 0x20);
    na.checkAndSendHidChanges (0x20);
    EXPECT_FALSE (na.isTimerRunning());
    clock.advance (1000);
    na.timerCallback();
    EXPECT_FALSE (na.shouldUpdate (frame));
}

TEST_F (LinkFixture, NonAutomatableLinkLeavesTheRegistryWhenDestroyed)
{
    {
        HidNonAutomatableParameter na (
            &registry, 1, [] (int n) { return juce::var (n); },
            [] (const juce::var& x) { return (int) (double) x; }, writeByte5);
        registry.addNonAutomatableParamListener (&na, 1, KrParamsManager::registerOnly);
        na.checkAndSendHidChanges (7);
    }

    EXPECT_EQ (registry.getNonAutomatableParam (1).listeners.size(), 1u);
    krtest::pumpPending();
    EXPECT_TRUE (naRecorder.heard.empty());

    // An index the registry does not have sends the encoding of -1.
    HidNonAutomatableParameter outside (
        &registry, 99, [] (int n) { return juce::var (n); },
        [] (const juce::var& x) { return (int) (double) x; }, writeByte5);
    EXPECT_EQ (outside.valueToSend.load(), -1);
}

//==============================================================================
TEST_F (LinkFixture, ThreadBarrierDeliversTheLatestValueOnceAndOnlyWhenItDiffers)
{
    ThreadBarierNonAutomatableParameter flag (&registry, 0);

    flag.storeValue (juce::var (true));
    flag.storeValue (juce::var (true));
    krtest::pumpPending();
    ASSERT_EQ (naRecorder.heard.size(), 1u);
    EXPECT_TRUE ((bool) registry.getNonAutomatableParamValue (0));

    flag.storeValue (juce::var (true));   // equal to the registry's: no change
    krtest::pumpPending();
    EXPECT_EQ (naRecorder.heard.size(), 1u);

    flag.storeValue (juce::var (true));
    flag.storeValue (juce::var (false));   // only the latest counts
    krtest::pumpPending();
    ASSERT_EQ (naRecorder.heard.size(), 2u);
    EXPECT_FALSE ((bool) naRecorder.heard.back());
}

TEST_F (LinkFixture, ThreadBarrierStoresFromAnotherThreadAreSafe)
{
    ThreadBarierNonAutomatableParameter flag (&registry, 0);
    std::atomic<bool> done { false };

    std::thread other ([&] {
        for (int i = 0; i < 2000; ++i)
            flag.storeValue (juce::var ((i & 1) == 0));

        flag.storeValue (juce::var (true));
        done = true;
    });

    while (! done)
        krtest::pumpPending();

    other.join();
    krtest::pumpPending();
    EXPECT_TRUE ((bool) registry.getNonAutomatableParamValue (0));
}

TEST_F (LinkFixture, HidThreadAndMessageThreadMayWorkTheLinkAtOnce)
{
    // The HID thread's side (frames written and read) against the message thread's (registry
    // changes, repeats, deliveries): ThreadSanitizer watches the shared fields.
    std::atomic<bool> stop { false };

    std::thread hid ([&] {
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
        repeatAfter (HidFieldExchange::repeatIntervalMs);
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

//==============================================================================
namespace
{
/** Which values the registry changed, in order. */
struct IndexRecorder : KrParamsManager::NonAutomatableParamListener
{
    void nonAutomatableParamValueChanged (int index, juce::var v) override { heard.emplace_back (index, (double) v); }
    std::vector<std::pair<int, double>> heard;
};

/** Two non-automatable links (values 2 and 1) whose unit values go through one batch, value 2's
    first. */
class BatchFixture : public LinkFixture
{
protected:
    BatchFixture()
    {
        registry.appendNonAutomatableParam (juce::var (0));   // 2
        for (int i : { 1, 2 })
            registry.addNonAutomatableParamListener (&indices, i, KrParamsManager::registerOnly);

        for (int i : { 2, 1 })
            links.push_back (std::make_unique<HidNonAutomatableParameter> (
                &registry, i, [] (int n) { return juce::var (n); },
                [] (const juce::var& x) { return (int) (double) x; }, writeByte5));

        for (auto& l : links)
            batch.add (*l);
    }

    ~BatchFixture() override
    {
        batch.cancel();
        links.clear();
        for (int i : { 1, 2 })
            registry.removeNonAutomatableParamListener (&indices, i);
    }

    HidNonAutomatableParameter& linkOf (int index) { return *links[index == 2 ? 0 : 1]; }

    IndexRecorder indices;
    HidDeliveryBatch batch;
    std::vector<std::unique_ptr<HidNonAutomatableParameter>> links;
};
}

TEST_F (BatchFixture, ValuesFromTheUnitArriveTogetherInTheOrderTheLinksWereAdded)
{
    // Reported in the other order: value 1 first. Neither link posts a message of its own.
    linkOf (1).checkAndSendHidChanges (11);
    linkOf (2).checkAndSendHidChanges (22);
    EXPECT_FALSE (linkOf (1).isUpdatePending());
    EXPECT_FALSE (linkOf (2).isUpdatePending());
    krtest::pumpPending();
    EXPECT_EQ (indices.heard, (std::vector<std::pair<int, double>> { { 2, 22.0 }, { 1, 11.0 } }));

    // Only what changed is delivered; a value reported twice before the delivery arrives once,
    // as the later one.
    indices.heard.clear();
    linkOf (1).checkAndSendHidChanges (12);
    linkOf (1).checkAndSendHidChanges (13);
    linkOf (2).checkAndSendHidChanges (22);
    krtest::pumpPending();
    EXPECT_EQ (indices.heard, (std::vector<std::pair<int, double>> { { 1, 13.0 } }));

    // A cancelled delivery never arrives (the owner cancels before it destroys the links).
    indices.heard.clear();
    linkOf (2).checkAndSendHidChanges (23);
    batch.cancel();
    krtest::pumpPending();
    EXPECT_TRUE (indices.heard.empty());
}

TEST_F (BatchFixture, AValueReportedWhileADeliveryRunsIsDeliveredByTheNextOne)
{
    // The HID thread reports while the message thread delivers: the last value of each link
    // always arrives, and ThreadSanitizer watches the flags.
    std::atomic<bool> done { false };

    std::thread hid ([&] {
        for (int i = 1; i <= 3000; ++i)
        {
            linkOf (2).checkAndSendHidChanges (i);
            linkOf (1).checkAndSendHidChanges (i % 7);
        }

        linkOf (1).checkAndSendHidChanges (100);
        done = true;
    });

    while (! done)
        krtest::pumpPending();

    hid.join();
    ASSERT_TRUE (krtest::pumpUntil ([&] { return (double) registry.getNonAutomatableParamValue (1) == 100.0; }));
    EXPECT_EQ ((double) registry.getNonAutomatableParamValue (2), 3000.0);
}
