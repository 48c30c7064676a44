/*
 * Tests for KrParamsManager. The fixture builds 19 automatable parameters at 0.25 and 35
 * non-automatable ones, each holding its own index. Three recording listeners append every
 * callback to one shared Log, so a test can compare the exact order of notifications across
 * listeners. The tests cover skipping the source, gesture counting, out-of-range indices,
 * duplicate registration, reentrant changes and non-automatable values.
 */
#include <gtest/gtest.h>
#include <kr_core/kr_core.h>

namespace
{
// One recorded callback. Value changes store starting as false and gestures store value as 0, so
// equality can compare every field.
struct Call
{
    std::string who;
    int index;
    float value;
    bool isGesture;
    bool starting;
    bool operator== (const Call& o) const
    {
        return who == o.who && index == o.index && value == o.value && isGesture == o.isGesture && starting == o.starting;
    }
};

// Shared by all recording listeners, so their calls interleave in one vector in the order they
// happened.
struct Log
{
    std::vector<Call> calls;
};

struct RecordingListener : KrParamsManager::AutomatableParamListener
{
    RecordingListener (Log& l, std::string n) : log (l), name (std::move (n)) {}
    using AutomatableParamListener::paramGestureChanged;
    using AutomatableParamListener::paramValueChanged;
    // Records the listener's name, so expected lists can show which listener heard each change.
    void paramValueChanged (int index, float value) override { log.calls.push_back ({ name, index, value, false, false }); }
    void paramGestureChanged (int index, bool starting) override { log.calls.push_back ({ name, index, 0.0f, true, starting }); }
    Log& log;
    std::string name;
};

// Keeps each juce::var as received, so a test can check the stored type as well as the value.
struct NaListener : KrParamsManager::NonAutomatableParamListener
{
    void nonAutomatableParamValueChanged (int index, juce::var value) override { calls.push_back ({ index, value }); }
    std::vector<std::pair<int, juce::var>> calls;
};

struct Registry : ::testing::Test
{
    // Valid automatable indices are 0 to 18 and non-automatable ones 0 to 34. Non-automatable
    // parameter i starts as var(i), so index 30 reports var(30).
    Registry()
    {
        for (int i = 0; i < 19; ++i)
            params.appendAutomatableParam (nullptr, 0.25f);
        for (int i = 0; i < 35; ++i)
            params.appendNonAutomatableParam (i);
    }

    KrParamsManager params;
    Log log;
    // Declared after log, and members are initialised in declaration order, so log exists before
    // these listeners bind their references to it.
    RecordingListener a { log, "a" }, b { log, "b" }, c { log, "c" };
};

Call value (const char* who, int index, float v) { return { who, index, v, false, false }; }
Call gesture (const char* who, int index, bool starting) { return { who, index, 0.0f, true, starting }; }
}

TEST_F (Registry, ChangeReachesEveryListenerButTheSourceInRegistrationOrder)
{
    for (auto* l : { &a, &b, &c })
        params.addParamListener (l, 3, KrParamsManager::registerOnly);

    // With b as the source, only a and c hear the change, in registration order.
    params.setParamValue (&b, 3, 0.5f);
    params.setParamValue (&b, 3, 0.5f);   // unchanged values are announced again
    // A null source excludes no one, so all three listeners hear 0.7.
    params.setParamValue (nullptr, 3, 0.7f);

    EXPECT_EQ (log.calls, (std::vector<Call> { value ("a", 3, 0.5f), value ("c", 3, 0.5f), value ("a", 3, 0.5f), value ("c", 3, 0.5f), value ("a", 3, 0.7f), value ("b", 3, 0.7f), value ("c", 3, 0.7f) }));
    EXPECT_EQ (params.getParamValue (3), 0.7f);
}

TEST_F (Registry, NestedGesturesFromTwoSourcesReachListenersAsOne)
{
    params.addParamListener (&a, 0, KrParamsManager::registerOnly);
    params.addParamListener (&b, 0, KrParamsManager::registerOnly);
    params.addParamListener (&c, 0, KrParamsManager::registerOnly);

    params.beginParamGesture (&a, 0);   // a does not hear its own begin
    // Only the count's step from 0 to 1 is announced, skipping the source that made it. b's begin
    // takes the count from 1 to 2 and is silent, and a's end (2 to 1) is silent too.
    params.beginParamGesture (&b, 0);
    params.endParamGesture (&a, 0);
    params.endParamGesture (&b, 0);   // b does not hear its own end

    EXPECT_EQ (log.calls, (std::vector<Call> { gesture ("b", 0, true), gesture ("c", 0, true), gesture ("a", 0, false), gesture ("c", 0, false) }));
    EXPECT_EQ (params.getGestureCount (0), 0);
}

TEST_F (Registry, UnbalancedEndGoesBelowZeroSilently)
{
    params.addParamListener (&a, 1, KrParamsManager::registerOnly);

    // The count drops from 0 to -1. The begin that follows only returns it to 0, so a hears
    // nothing.
    params.endParamGesture (nullptr, 1);
    EXPECT_EQ (params.getGestureCount (1), -1);
    params.beginParamGesture (nullptr, 1);
    EXPECT_EQ (params.getGestureCount (1), 0);
    params.endParamGesture (nullptr, 1);
    EXPECT_EQ (params.getGestureCount (1), -1);
    EXPECT_TRUE (log.calls.empty());
}

TEST_F (Registry, OutOfRangeIndicesAreIgnoredByEveryOperation)
{
    NaListener na;

    // 19 is one past the last automatable index.
    for (int bad : { -1, 19, 1 << 30 })
    {
        params.addParamListener (&a, bad, KrParamsManager::sendCurrentValue);
        params.setParamValue (nullptr, bad, 1.0f);
        params.beginParamGesture (nullptr, bad);
        params.endParamGesture (nullptr, bad);
        params.removeParamListener (&a, bad);
    }

    // 35 is one past the last non-automatable index.
    for (int bad : { -1, 35 })
    {
        params.addNonAutomatableParamListener (&na, bad, KrParamsManager::sendCurrentValue);
        params.setNonAutomatableParamValue (nullptr, bad, 5);
        params.removeNonAutomatableParamListener (&na, bad);
    }

    EXPECT_TRUE (log.calls.empty());
    EXPECT_TRUE (na.calls.empty());
}

TEST_F (Registry, RegisteringTwiceKeepsOneEntryAndSendsTheValueEachTime)
{
    params.addParamListener (&a, 2, KrParamsManager::sendCurrentValue);
    // The second call sends the value again but adds no entry, so the list holds a and b: size 2.
    params.addParamListener (&a, 2, KrParamsManager::sendCurrentValue);
    params.addParamListener (&b, 2, KrParamsManager::registerOnly);
    EXPECT_EQ (params.getAutomatableParam (2).listeners.size(), 2u);
    EXPECT_EQ (log.calls, (std::vector<Call> { value ("a", 2, 0.25f), value ("a", 2, 0.25f) }));

    log.calls.clear();
    params.removeParamListener (&a, 2);
    params.setParamValue (nullptr, 2, 0.5f);
    EXPECT_EQ (log.calls, (std::vector<Call> { value ("b", 2, 0.5f) }));
}

TEST_F (Registry, ListenerThatChangesTheSameParameterHandsTheNewerValueOn)
{
    struct Changer : KrParamsManager::AutomatableParamListener
    {
        KrParamsManager* p = nullptr;
        using AutomatableParamListener::paramValueChanged;
        // The outer set of 0.1 reaches changer first. Its inner set of 0.9, with changer as
        // source, reaches only a. The outer walk then gives a the current 0.9, not 0.1.
        void paramValueChanged (int index, float v) override
        {
            if (v < 0.9f)
                p->setParamValue (this, index, 0.9f);
        }
    } changer;
    changer.p = &params;

    params.addParamListener (&changer, 4, KrParamsManager::registerOnly);
    params.addParamListener (&a, 4, KrParamsManager::registerOnly);
    params.setParamValue (nullptr, 4, 0.1f);

    // a hears 0.9 from the inner change, then 0.9 again from the outer walk (the value as it stands).
    EXPECT_EQ (log.calls, (std::vector<Call> { value ("a", 4, 0.9f), value ("a", 4, 0.9f) }));
}

TEST_F (Registry, NonAutomatableValuesSkipTheSourceAndAreStoredUnconverted)
{
    NaListener first, second;
    // sendCurrentValue delivers var(30) to first at once. Later, first's own change is skipped but
    // the null-source change reaches it.
    params.addNonAutomatableParamListener (&first, 30, KrParamsManager::sendCurrentValue);
    params.addNonAutomatableParamListener (&second, 30, KrParamsManager::registerOnly);

    params.setNonAutomatableParamValue (&first, 30, 2.5);
    params.setNonAutomatableParamValue (nullptr, 30, 2.5);

    ASSERT_EQ (first.calls.size(), 2u);   // the registration call and the null-source change
    EXPECT_EQ (first.calls[0].second, juce::var (30));
    ASSERT_EQ (second.calls.size(), 2u);
    EXPECT_TRUE (params.getNonAutomatableParamValue (30).isDouble());
    EXPECT_EQ ((double) params.getNonAutomatableParamValue (30), 2.5);
}
