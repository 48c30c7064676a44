// The queue between the registry's notifications for the host and the audio thread that
// delivers them. Time comes from an injected clock; the audio thread is the test's own calls.

#include <gtest/gtest.h>
#include <kr_core/kr_core.h>
#include "support/ManualClock.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

namespace
{
struct Event
{
    char kind;   // 'b' begin, 'v' value, 'e' end, '|' start of a block
    int index;
    float value;

    bool operator== (const Event& o) const { return kind == o.kind && index == o.index && value == o.value; }
};

std::ostream& operator<< (std::ostream& os, const Event& e)
{
    return os << e.kind << e.index << (e.kind == 'v' ? "=" + std::to_string (e.value) : std::string());
}

struct RecordingSink : KrHostNotificationQueue::Sink
{
    void hostValueChanged (int index, float value) override { add ({ 'v', index, value }); }
    void hostGestureChanged (int index, bool starting) override { add ({ starting ? 'b' : 'e', index, 0.0f }); }

    void add (Event e)
    {
        const std::lock_guard<std::mutex> sl (lock);
        events.push_back (e);
        threads.push_back (std::this_thread::get_id());
    }

    std::vector<Event> take()
    {
        const std::lock_guard<std::mutex> sl (lock);
        threads.clear();
        return std::exchange (events, {});
    }

    std::mutex lock;
    std::vector<Event> events;
    std::vector<std::thread::id> threads;
};

constexpr auto audioThread = KrHostNotificationQueue::Delivery::audioThread;

Event b (int i) { return { 'b', i, 0.0f }; }
Event e (int i) { return { 'e', i, 0.0f }; }
Event v (int i, float x) { return { 'v', i, x }; }

struct HostQueue : ::testing::Test
{
    HostQueue()
    {
        queue.setDelivery (audioThread);
        queue.setSampleRate (48000.0);
    }

    /** One audio block of 480 samples (10 ms at 48 kHz). */
    void block (int samples = 480) { queue.audioBlockStarted (samples); }

    krtest::ManualClock clock;
    RecordingSink sink;
    KrHostNotificationQueue queue { 19, sink };
};
}

TEST_F (HostQueue, TheAudioThreadDeliversInOrderAtTheStartOfTheNextBlock)
{
    block();   // the host is processing

    queue.pushGesture (3, true);
    queue.pushValue (3, 0.1f);
    queue.pushValue (3, 0.2f);
    queue.pushValue (5, 0.5f);
    queue.pushGesture (3, false);

    EXPECT_TRUE (sink.take().empty()) << "nothing before the audio thread runs";
    EXPECT_EQ (queue.getNumQueued(), 5);

    block();
    EXPECT_EQ (sink.take(), (std::vector<Event> { b (3), v (3, 0.2f), v (5, 0.5f), e (3) }))
        << "the newer value of parameter 3 replaced the older one";
    EXPECT_TRUE (queue.isEmpty());

    block();
    EXPECT_TRUE (sink.take().empty());
}

TEST_F (HostQueue, BackToBackGesturesOfOneParameterReachTheHostAsOneGestureWithTheLastValue)
{
    block();

    // An end followed by a begin of the same parameter, nothing of it between: the host sees
    // one gesture, and the older value is replaced by the newer one.
    queue.pushGesture (2, true);
    queue.pushValue (2, 0.25f);
    queue.pushGesture (2, false);
    queue.pushGesture (2, true);
    queue.pushValue (2, 0.75f);
    queue.pushValue (7, 0.5f);
    queue.pushGesture (2, false);

    block();
    EXPECT_EQ (sink.take(), (std::vector<Event> { b (2), v (2, 0.75f), v (7, 0.5f), e (2) }));
    EXPECT_TRUE (queue.isEmpty());
}

namespace
{
/** Runs a script of pushes and blocks ("b0", "e0", "v0:0.5", "|" for a block, "S" and "R" for a
    suspend and a resume) and returns what the host saw, with "|" where each block started. */
std::string runScript (const std::string& script)
{
    krtest::ManualClock clock;
    RecordingSink sink;
    KrHostNotificationQueue queue { 19, sink };
    queue.setDelivery (audioThread);
    queue.setSampleRate (48000.0);
    queue.audioBlockStarted (480);

    std::string seen;
    const auto record = [&] {
        for (const auto& ev : sink.take())
        {
            std::ostringstream os;
            os << ' ' << ev.kind << ev.index;

            if (ev.kind == 'v')
                os << ':' << ev.value;

            seen += os.str();
        }
    };

    std::istringstream in (script);

    for (std::string token; in >> token;)
    {
        if (token == "|")
        {
            record();
            seen += " |";
            queue.audioBlockStarted (480);
            record();
            continue;
        }

        // The host suspends (S) or resumes (R) the plug-in.
        if (token == "S" || token == "R")
        {
            queue.setProcessing (token == "R");
            record();
            continue;
        }

        const auto index = std::stoi (token.substr (1));

        if (token[0] == 'v')
            queue.pushValue (index, std::stof (token.substr (token.find (':') + 1)));
        else
            queue.pushGesture (index, token[0] == 'b');
    }

    record();
    return seen.empty() ? seen : seen.substr (1);
}

/** Every parameter's begins and ends alternate, starting with a begin, and end closed. */
bool gesturesBalanced (const std::string& hostStream)
{
    std::map<int, bool> open;
    std::istringstream in (hostStream);

    for (std::string token; in >> token;)
    {
        if (token == "|" || token[0] == 'v')
            continue;

        const auto index = std::stoi (token.substr (1));
        const bool starting = token[0] == 'b';

        if (open[index] == starting)
            return false;

        open[index] = starting;
    }

    return std::none_of (open.begin(), open.end(), [] (const auto& p) { return p.second; });
}
}

TEST (HostQueueGestures, SeparateGesturesAreMergedOnlyWhenNothingOfTheParameterLiesBetween)
{
    struct Case
    {
        const char* pushed;
        const char* host;
    };
    const Case cases[] = {
        // Merged within one block: the last value wins.
        { "b0 v0:1 e0 b0 v0:2 e0 |", "| b0 v0:2 e0" },
        { "b0 e0 b0 e0 b0 e0 |", "| b0 e0" },
        { "b0 b1 v0:1 v1:1 e0 e1 b0 b1 v0:2 v1:2 e0 e1 |", "| b0 b1 v0:2 v1:2 e0 e1" },
        // The end already delivered: the next gesture is a gesture of its own.
        { "b0 v0:1 e0 | b0 v0:2 e0 |", "| b0 v0:1 e0 | b0 v0:2 e0" },
        // A value between end and begin keeps them apart, one value per block.
        { "b0 v0:1 e0 v0:5 b0 v0:2 e0 | | |", "| b0 v0:1 e0 | v0:5 b0 | v0:2 e0" },
        // The block stops (a second value of parameter 1) between a merged end and its begin:
        // the begin is skipped in the next block, and a later gesture is told in full.
        { "b0 v0:1 e0 v1:1 b1 v1:2 e1 b0 v0:2 e0 | | b0 v0:3 e0 |",
          "| b0 v1:1 b1 | v1:2 e1 v0:2 e0 | b0 v0:3 e0" },
        // The same, with the merged begin not yet queued when the block stops.
        { "b0 v0:1 e0 v1:1 b1 v1:2 e1 | b0 v0:2 e0 | |", "| b0 v0:1 e0 v1:1 b1 | v1:2 e1 b0 v0:2 e0 |" },
    };

    for (const auto& c : cases)
    {
        const auto host = runScript (c.pushed);
        EXPECT_EQ (host, c.host) << c.pushed;
        EXPECT_TRUE (gesturesBalanced (host)) << c.pushed;
    }
}

TEST (HostQueueGestures, WhileSuspendedChangesAreHeldPerParameterAsBeginLatestValueEnd)
{
    struct Case
    {
        const char* pushed;
        const char* host;
    };
    const Case cases[] = {
        // Separate gestures become one, with the last value.
        { "S b0 v0:1 e0 b0 v0:2 e0 v1:5 v1:6 R |", "| b0 v0:2 e0 v1:6" },
        // A gesture the host heard begin: ended and begun again while held, it simply goes on;
        // its end comes when it comes.
        { "b0 v0:1 | S e0 b0 v0:2 e0 b0 v0:3 R | e0 |", "| b0 v0:1 | v0:3 | e0" },
        // Ended for good while held: the end is never dropped.
        { "b0 | S v0:1 e0 v0:2 b0 v0:3 e0 R |", "| b0 | v0:3 e0" },
        // What the ring held before the suspend goes first, one value per block.
        { "b0 v0:1 S v0:2 e0 R | |", "| b0 v0:1 | v0:2 e0" },
        // Once held, a parameter's later changes are held behind, even after the resume.
        { "S v0:1 R v0:2 b1 e1 |", "| b1 e1 v0:2" },
        // Nothing goes out while suspended, however many blocks are missed.
        { "S b0 v0:1 e0", "" },
    };

    for (const auto& c : cases)
    {
        const auto host = runScript (c.pushed);
        EXPECT_EQ (host, c.host) << c.pushed;
        EXPECT_TRUE (gesturesBalanced (host)) << c.pushed;
    }
}

TEST (HostQueueGestures, GesturesFasterThanBlocksDoNotPileUpAndNeverGoOutOutsideABlock)
{
    // Separate gestures on one parameter (clicks, undo) arriving faster than blocks: without
    // merging each block took one gesture, the backlog grew to capacity and the message thread
    // then delivered while the host processed.
    krtest::ManualClock clock;
    RecordingSink sink;
    KrHostNotificationQueue queue (19, sink);
    queue.setDelivery (audioThread);
    queue.setSampleRate (48000.0);
    queue.audioBlockStarted (480);

    size_t deliveredOutsideBlocks = 0;
    int maxQueued = 0, blocksWithParameterQueued = 0;
    std::string host;

    for (int n = 0; n < 2000; ++n)
    {
        for (int g = 0; g < 2; ++g)
        {
            queue.pushGesture (0, true);
            queue.pushValue (0, (float) (2 * n + g));
            queue.pushGesture (0, false);
        }

        deliveredOutsideBlocks += sink.take().size();
        maxQueued = std::max (maxQueued, queue.getNumQueued());
        queue.audioBlockStarted (480);

        const auto delivered = sink.take();
        ASSERT_EQ (delivered, (std::vector<Event> { b (0), v (0, (float) (2 * n + 1)), e (0) })) << n;
        blocksWithParameterQueued += queue.hasQueued (0) ? 1 : 0;
    }

    EXPECT_LE (maxQueued, 6);
    EXPECT_EQ (deliveredOutsideBlocks, 0u);
    EXPECT_EQ (blocksWithParameterQueued, 0);
}

TEST_F (HostQueue, FromASecondWithoutBlocksChangesAreHeldAndOnlyTheAudioThreadTellsThem)
{
    struct Case
    {
        int blockSamples;
        double sampleRate;
        double limitMs;
    };
    const Case cases[] = {
        { 480, 48000.0, 1000.0 },     // short blocks: the floor of a second
        { 24000, 48000.0, 1000.0 },   // two blocks of 500 ms: still the floor
        { 48000, 48000.0, 2000.0 },   // two blocks of a second (offline rendering)
    };

    for (const auto& c : cases)
    {
        queue.setSampleRate (c.sampleRate);
        block (c.blockSamples);
        EXPECT_DOUBLE_EQ (queue.getStallLimitMs(), c.limitMs);

        // A running host's pauses (Ardour: about 150 ms while it starts or stops the
        // transport): queued for the next block as they come, counted from the last block.
        clock.advance ((juce::int64) c.limitMs - 1);
        queue.pushGesture (1, true);
        queue.pushValue (1, 0.25f);
        queue.pushValue (1, 0.5f);
        EXPECT_EQ (queue.getNumQueued(), 3) << c.blockSamples;

        // From the limit on, the host has stopped calling processReplacing (transport or engine
        // stopped, a block held inside the host): held, one value however many come.
        clock.advance (1);

        for (int n = 1; n <= 100; ++n)
            queue.pushValue (1, 0.5f + (float) n / 1000.0f);

        queue.pushGesture (1, false);
        queue.pushValue (4, 0.125f);
        EXPECT_EQ (queue.getNumQueued(), 3 + 2 + 1) << c.blockSamples;

        // However long it lasts, the message thread tells the host nothing.
        clock.advance (600000);
        EXPECT_FALSE (queue.deliverFromMessageThread()) << c.blockSamples;
        EXPECT_TRUE (sink.take().empty()) << c.blockSamples;
        EXPECT_TRUE (queue.hasQueued (1));

        // Processing again: the first block tells the ring and what is held of other parameters,
        // the next one the held value of parameter 1 (one value per block) and its end.
        block (c.blockSamples);
        EXPECT_EQ (sink.take(), (std::vector<Event> { b (1), v (1, 0.5f), v (4, 0.125f) })) << c.blockSamples;
        block (c.blockSamples);
        EXPECT_EQ (sink.take(), (std::vector<Event> { v (1, 0.6f), e (1) })) << c.blockSamples;
        EXPECT_TRUE (queue.isEmpty());

        // Running again: queued, not held.
        queue.pushValue (4, 0.25f);
        queue.pushValue (4, 0.375f);
        EXPECT_EQ (queue.getNumQueued(), 2);
        block (c.blockSamples);
        EXPECT_EQ (sink.take(), (std::vector<Event> { v (4, 0.375f) }));
    }
}

TEST_F (HostQueue, ALongStopHoldsChangesCoalescedAndTheFirstBlockAfterItTellsThemWholeOnTheAudioThread)
{
    // An hour in which the host calls no processReplacing while the unit keeps turning: the
    // host suspended the plug-in (Ardour deactivates it in its processor box), stopped calling it
    // without a suspend, or never resumed it at all.
    enum class Stop
    {
        suspended,
        noBlocks,
        neverResumed
    };

    for (const auto stop : { Stop::suspended, Stop::noBlocks, Stop::neverResumed })
    {
        SCOPED_TRACE ((int) stop);
        RecordingSink heard;
        KrHostNotificationQueue q (19, heard);
        q.setDelivery (audioThread);
        q.setSampleRate (48000.0);

        if (stop != Stop::neverResumed)
        {
            // The host processes, and has heard a gesture of parameter 0 begin.
            q.setProcessing (true);
            q.audioBlockStarted (480);
            q.pushGesture (0, true);
            q.pushValue (0, 0.0f);
            q.audioBlockStarted (480);
            ASSERT_EQ (heard.take(), (std::vector<Event> { b (0), v (0, 0.0f) }));
        }

        if (stop == Stop::suspended)
            q.setProcessing (false);

        clock.advance (2000);

        if (stop != Stop::neverResumed)
            q.pushGesture (0, false);

        int maxQueued = 0;
        float last = 0.0f;

        for (int second = 0; second < 3600; ++second)
        {
            // Parameters 1, 2 and 5 turned in a gesture each second, 10 values each; 7 set
            // without a gesture; the open gesture of 0 closed and opened again.
            for (const int p : { 1, 2, 5 })
                q.pushGesture (p, true);

            for (int n = 0; n < 10; ++n)
            {
                last = (float) ((second * 10 + n) % 997) / 997.0f;

                for (const int p : { 1, 2, 5 })
                    q.pushValue (p, last + (float) p / 10000.0f);

                clock.advance (100);
            }

            for (const int p : { 1, 2, 5 })
                q.pushGesture (p, false);

            q.pushValue (7, last);

            if (stop != Stop::neverResumed)
            {
                q.pushGesture (0, true);
                q.pushValue (0, last);
                q.pushGesture (0, false);
            }

            maxQueued = std::max (maxQueued, q.getNumQueued());

            if (second % 600 == 0)
            {
                EXPECT_FALSE (q.deliverFromMessageThread());
            }
        }

        ASSERT_TRUE (heard.take().empty()) << "told from the message thread";

        // Held: a begin, a value and an end for each of 1, 2 and 5, one value of 7, and the
        // last value and the end of 0's gesture; no more, however long the stop.
        EXPECT_LE (maxQueued, 3 * 3 + 1 + 2);
        EXPECT_TRUE (q.hasQueued (1));
        EXPECT_TRUE (q.hasQueued (7));

        if (stop != Stop::noBlocks)
            q.setProcessing (true);

        std::thread::id audioId;
        std::thread audio ([&] { audioId = std::this_thread::get_id(); q.audioBlockStarted (480); });
        audio.join();

        std::vector<std::thread::id> threads;
        {
            const std::lock_guard<std::mutex> sl (heard.lock);
            threads = heard.threads;
        }
        const auto events = heard.take();

        std::vector<Event> expected;

        if (stop != Stop::neverResumed)
            expected.insert (expected.end(), { v (0, last), e (0) });

        for (const int p : { 1, 2, 5 })
            expected.insert (expected.end(), { b (p), v (p, last + (float) p / 10000.0f), e (p) });

        expected.push_back (v (7, last));
        EXPECT_EQ (events, expected);

        for (const auto& id : threads)
            EXPECT_EQ (id, audioId) << "told outside the audio thread's block";

        EXPECT_TRUE (q.isEmpty());
        EXPECT_FALSE (q.hasQueued (1));
        EXPECT_FALSE (q.hasQueued (7));
    }
}

TEST_F (HostQueue, ASuspendHoldsEverythingAndAfterTheResumeTheAudioThreadTellsIt)
{
    queue.setProcessing (true);
    block();
    queue.pushGesture (2, true);
    queue.pushValue (2, 0.5f);
    EXPECT_TRUE (sink.take().empty());

    // effMainsChanged off: nothing goes out on the message thread, whatever the time.
    queue.setProcessing (false);
    EXPECT_FALSE (queue.deliverFromMessageThread());
    queue.pushGesture (2, false);
    clock.advance (60000);
    EXPECT_FALSE (queue.deliverFromMessageThread());
    EXPECT_TRUE (sink.take().empty());

    // Resumed long after the last block: the first block may take its time.
    queue.setProcessing (true);
    queue.pushValue (3, 0.75f);
    clock.advance (999);
    EXPECT_FALSE (queue.deliverFromMessageThread());
    EXPECT_TRUE (sink.take().empty());

    block();
    EXPECT_EQ (sink.take(), (std::vector<Event> { b (2), v (2, 0.5f), v (3, 0.75f), e (2) }));
    EXPECT_TRUE (queue.isEmpty());
}

TEST_F (HostQueue, AParameterCountsAsQueuedUntilItsLastEntryHasReachedTheHost)
{
    // Whether the parameter still counted as queued while the host was told of each value.
    struct CheckingSink : RecordingSink
    {
        void hostValueChanged (int index, float value) override
        {
            RecordingSink::hostValueChanged (index, value);
            queuedDuringCall.push_back (queue->hasQueued (index));
        }

        KrHostNotificationQueue* queue = nullptr;
        std::vector<bool> queuedDuringCall;
    };

    CheckingSink checking;
    KrHostNotificationQueue q (19, checking);
    q.setDelivery (audioThread);
    checking.queue = &q;
    q.setSampleRate (48000.0);
    q.audioBlockStarted (480);

    EXPECT_FALSE (q.hasQueued (5));
    q.pushGesture (5, true);
    q.pushValue (5, 0.25f);
    q.pushValue (5, 0.5f);   // supersedes 0.25
    q.pushGesture (5, false);
    q.pushValue (5, 0.75f);   // a second value for the next block
    q.pushValue (6, 0.125f);

    EXPECT_TRUE (q.hasQueued (5));
    EXPECT_TRUE (q.hasQueued (6));
    EXPECT_FALSE (q.hasQueued (4));

    q.audioBlockStarted (480);
    EXPECT_EQ (checking.take(), (std::vector<Event> { b (5), v (5, 0.5f), e (5) }));
    EXPECT_TRUE (q.hasQueued (5));
    EXPECT_TRUE (q.hasQueued (6));

    q.audioBlockStarted (480);
    EXPECT_EQ (checking.take(), (std::vector<Event> { v (5, 0.75f), v (6, 0.125f) }));
    EXPECT_FALSE (q.hasQueued (5));
    EXPECT_FALSE (q.hasQueued (6));

    // While told of 0.5, the end and the next value of 5 still waited; while told of its last
    // entry, nothing did: a host thread that writes as soon as it has heard writes something newer.
    EXPECT_EQ (checking.queuedDuringCall, (std::vector<bool> { true, false, false }));

    // Indices outside the parameters are never queued.
    EXPECT_FALSE (q.hasQueued (-1));
    EXPECT_FALSE (q.hasQueued (19));
}

TEST_F (HostQueue, AHostThreadWritingWhileItIsToldOfAnEndIsHeard)
{
    // Told from the message thread, a host thread that saw a call start asks meanwhile whether
    // its write would be taken: not during the begin or the value (it may have written before
    // it heard them), but during the end, which comes after the values it has heard.
    struct AskingSink : RecordingSink
    {
        void hostGestureChanged (int index, bool starting) override
        {
            RecordingSink::hostGestureChanged (index, starting);
            askFromAnotherThread (index);
        }

        void hostValueChanged (int index, float value) override
        {
            RecordingSink::hostValueChanged (index, value);
            askFromAnotherThread (index);
        }

        void askFromAnotherThread (int index)
        {
            bool queued = false;
            std::thread host ([&] { queued = queue->hasQueued (index); });
            host.join();
            queuedDuringCall.push_back (queued);
        }

        KrHostNotificationQueue* queue = nullptr;
        std::vector<bool> queuedDuringCall;
    };

    AskingSink asking;
    KrHostNotificationQueue q (19, asking);
    asking.queue = &q;

    q.pushGesture (3, true);
    q.pushValue (3, 0.5f);
    q.pushGesture (3, false);

    EXPECT_EQ (asking.take(), (std::vector<Event> { b (3), v (3, 0.5f), e (3) }));
    EXPECT_EQ (asking.queuedDuringCall, (std::vector<bool> { true, true, false }));
    EXPECT_FALSE (q.hasQueued (3));
}

TEST_F (HostQueue, AReservedValueCountsAsQueuedFromTheReserveUntilItHasReachedTheHost)
{
    for (const bool processing : { true, false })
    {
        SCOPED_TRACE (processing ? "queued for the next block" : "held until the first block");
        KrHostNotificationQueue q (19, sink);
        q.setDelivery (audioThread);

        if (processing)
            q.audioBlockStarted (480);

        q.reserveValue (7);
        EXPECT_TRUE (q.hasQueued (7)) << "before the value is pushed";
        EXPECT_TRUE (q.isEmpty());

        q.pushReservedValue (7, 0.5f);
        EXPECT_TRUE (q.hasQueued (7));
        EXPECT_TRUE (sink.take().empty());
        q.audioBlockStarted (480);

        EXPECT_EQ (sink.take(), (std::vector<Event> { v (7, 0.5f) }));
        EXPECT_FALSE (q.hasQueued (7)) << "counted once, taken away once";

        q.reserveValue (-1);   // ignored, like a push outside the parameters
        q.pushReservedValue (-1, 0.5f);
        EXPECT_FALSE (q.hasQueued (7));
    }
}

TEST_F (HostQueue, BeforeTheFirstAudioBlockNothingIsToldAndTheFirstBlockTellsIt)
{
    queue.pushGesture (0, true);
    queue.pushValue (0, 1.0f);
    queue.pushGesture (0, false);

    EXPECT_FALSE (queue.deliverFromMessageThread());
    EXPECT_TRUE (sink.take().empty());
    EXPECT_EQ (queue.getNumQueued(), 3);

    block();
    EXPECT_EQ (sink.take(), (std::vector<Event> { b (0), v (0, 1.0f), e (0) }));
    EXPECT_TRUE (queue.isEmpty());
}

TEST_F (HostQueue, WhatFindsTheQueueFullIsHeldWithNothingLost)
{
    RecordingSink smallSink;
    KrHostNotificationQueue small (19, smallSink, 16);
    small.setDelivery (audioThread);
    small.audioBlockStarted (480);

    std::vector<Event> expected;

    for (int round = 0; round < 10; ++round)
    {
        const int i = round % 19;
        small.pushGesture (i, true);
        small.pushValue (i, (float) round / 10.0f);
        small.pushGesture (i, false);
        expected.insert (expected.end(), { b (i), v (i, (float) round / 10.0f), e (i) });
    }

    // Nothing went out on this thread while the host processes, however full the ring.
    EXPECT_TRUE (smallSink.take().empty());
    EXPECT_EQ (small.getNumQueued(), 30);
    EXPECT_TRUE (small.hasQueued (9)) << "an entry held behind the ring counts as queued";

    // Each block takes what the ring holds, then what is held.
    std::vector<Event> heard;

    for (int n = 0; n < 4 && ! small.isEmpty(); ++n)
    {
        small.audioBlockStarted (480);
        const auto got = smallSink.take();
        heard.insert (heard.end(), got.begin(), got.end());
        small.pushValue (18, (float) n);   // a later push lets the rest in behind the ring
        expected.push_back (v (18, (float) n));
    }

    small.audioBlockStarted (480);
    const auto got = smallSink.take();
    heard.insert (heard.end(), got.begin(), got.end());
    EXPECT_EQ (heard, expected);
    EXPECT_TRUE (small.isEmpty());
}

TEST_F (HostQueue, InMessageThreadModeEveryPushGoesOutAtOnceOnThePushingThreadInOrder)
{
    KrHostNotificationQueue q (19, sink);
    q.setSampleRate (48000.0);
    ASSERT_EQ (q.getDelivery(), KrHostNotificationQueue::Delivery::messageThread) << "the default";

    // The host processes all the while: the audio thread tells it nothing.
    q.audioBlockStarted (480);
    q.pushGesture (3, true);
    q.pushValue (3, 0.25f);
    q.pushValue (3, 0.5f);
    q.pushGesture (3, false);
    q.pushGesture (3, true);
    q.pushGesture (3, false);

    EXPECT_EQ (sink.take(), (std::vector<Event> { b (3), v (3, 0.25f), v (3, 0.5f), e (3), b (3), e (3) }));
    EXPECT_TRUE (q.isEmpty());
    EXPECT_FALSE (q.hasQueued (3));

    q.audioBlockStarted (480);
    EXPECT_TRUE (sink.take().empty());

    // A reserved value counts as queued until the host has been told, inside the push.
    q.reserveValue (4);
    EXPECT_TRUE (q.hasQueued (4));
    q.pushReservedValue (4, 1.0f);
    EXPECT_FALSE (q.hasQueued (4));
    EXPECT_EQ (sink.take(), (std::vector<Event> { v (4, 1.0f) }));
}

TEST_F (HostQueue, AHostHoldingTheAudioThreadInsideADeliveryNeverMakesTheMessageThreadWait)
{
    // A host that holds its audio thread inside the end it is told of (for as long as it likes).
    struct HoldingSink : RecordingSink
    {
        void hostGestureChanged (int index, bool starting) override
        {
            RecordingSink::hostGestureChanged (index, starting);

            if (! starting && index == 0)
            {
                std::unique_lock<std::mutex> g (holdLock);
                held = true;
                holdChanged.notify_all();
                holdChanged.wait (g, [this] { return released; });
            }
        }

        void waitUntilHeld()
        {
            std::unique_lock<std::mutex> g (holdLock);
            holdChanged.wait (g, [this] { return held; });
        }

        void release()
        {
            const std::lock_guard<std::mutex> g (holdLock);
            released = true;
            holdChanged.notify_all();
        }

        std::mutex holdLock;
        std::condition_variable holdChanged;
        bool held = false, released = false;
    };

    HoldingSink holding;
    KrHostNotificationQueue q (19, holding, 16);
    q.setDelivery (audioThread);
    q.setSampleRate (48000.0);
    q.audioBlockStarted (480);

    q.pushGesture (0, true);
    q.pushGesture (0, false);
    std::thread audio ([&] { q.audioBlockStarted (480); });
    holding.waitUntilHeld();

    // Long past the stall limit, with more to tell than the ring holds: the message thread
    // tells nothing, and the new changes are held.
    clock.advance (5000);

    for (int n = 0; n < 40; ++n)
        q.pushValue (1 + n % 18, (float) n);

    EXPECT_FALSE (q.deliverFromMessageThread());
    EXPECT_EQ (q.getNumQueued(), 2 + 18) << "the block being told counts until it is done; the rest is held, one value each";

    // Released, the same block tells what is held, on the audio thread.
    holding.release();
    audio.join();
    clock.advance (5000);
    EXPECT_FALSE (q.deliverFromMessageThread());
    const auto heard = holding.take();
    ASSERT_EQ (heard.size(), 20u);
    EXPECT_EQ (heard[0], b (0));
    EXPECT_EQ (heard[1], e (0));

    for (int p = 1; p <= 18; ++p)
    {
        const int lastN = p - 1 + (p - 1 + 36 < 40 ? 36 : 18);
        EXPECT_EQ (heard[(size_t) p + 1], v (p, (float) lastN)) << p;
    }

    EXPECT_TRUE (q.isEmpty());
}

TEST_F (HostQueue, IndicesOutsideTheParametersAreIgnored)
{
    block();
    queue.pushValue (-1, 0.5f);
    queue.pushValue (19, 0.5f);
    queue.pushGesture (19, true);
    EXPECT_TRUE (queue.isEmpty());
}

TEST_F (HostQueue, UnderARunningAudioThreadGesturesStayBalancedAndTheLastValueArrives)
{
    constexpr int numParams = 19, rounds = 4000;
    std::atomic<bool> producing { true };
    std::vector<Event> delivered;

    // Separate blocks are told apart by a marker the audio thread puts between them. The clock
    // stands still, so the audio thread, once it has started, is never taken for stalled.
    block();
    std::thread audio ([&] {
        while (producing.load() || ! queue.isEmpty())
        {
            sink.add ({ '|', 0, 0.0f });
            block();
            std::this_thread::yield();
        }
    });

    std::mt19937 random (5);
    std::array<int, numParams> open {};
    std::array<float, numParams> last {};
    last.fill (-1.0f);

    for (int n = 0; n < rounds; ++n)
    {
        const int i = (int) (random() % numParams);
        const auto x = (float) (random() % 1000) / 1000.0f;

        switch (random() % 3)
        {
            case 0:
                queue.pushGesture (i, true);
                ++open[(size_t) i];
                break;
            case 1:
                queue.pushValue (i, x);
                last[(size_t) i] = x;
                break;
            default:
                if (open[(size_t) i] > 0)
                {
                    queue.pushGesture (i, false);
                    --open[(size_t) i];
                }
                break;
        }
    }

    for (int i = 0; i < numParams; ++i)
        while (open[(size_t) i]-- > 0)
            queue.pushGesture (i, false);

    producing = false;
    audio.join();

    std::array<int, numParams> depth {}, valuesInBlock {};
    std::array<float, numParams> seen {};
    seen.fill (-1.0f);

    for (const auto& ev : sink.take())
    {
        if (ev.kind == '|')
        {
            valuesInBlock.fill (0);
            continue;
        }

        const auto i = (size_t) ev.index;

        if (ev.kind == 'b')
            ++depth[i];
        else if (ev.kind == 'e')
            EXPECT_GE (--depth[i], 0) << "an end before its begin on " << ev.index;
        else
        {
            EXPECT_LE (++valuesInBlock[i], 1) << "two values of " << ev.index << " in one block";
            seen[i] = ev.value;
        }
    }

    for (size_t i = 0; i < (size_t) numParams; ++i)
    {
        EXPECT_EQ (depth[i], 0) << "unbalanced gestures on " << i;
        EXPECT_EQ (seen[i], last[i]) << "the last value of " << i;
    }
}

TEST (HostQueueReentry, ANotificationQueuedFromInsideADeliveryGoesOutAfterTheOneBeingDelivered)
{
    // A host that reacts to a begin by making the plug-in send another notification.
    struct ReactingSink : RecordingSink
    {
        void hostGestureChanged (int index, bool starting) override
        {
            RecordingSink::hostGestureChanged (index, starting);

            if (starting && index == 1)
                queue->pushValue (2, 0.5f);
        }

        KrHostNotificationQueue* queue = nullptr;
    };

    ReactingSink sink;
    KrHostNotificationQueue queue (19, sink);
    sink.queue = &queue;

    // No audio: delivered at once, on this thread.
    queue.pushGesture (1, true);
    queue.pushGesture (1, false);

    EXPECT_EQ (sink.take(), (std::vector<Event> { b (1), v (2, 0.5f), e (1) }));
    EXPECT_TRUE (queue.isEmpty());
}

TEST (HostIdentity, OnlyArdourAndTheHostsBuiltOnItGetTheAudioThread)
{
    struct Case
    {
        const char* vendor;
        const char* product;
        const char* program;
        bool audioThread;
    };
    const Case cases[] = {
        { "Linux Audio Systems", "Ardour", "ardour-7.3.0", true },
        { "Linux Audio Systems", "Mixbus32C", "", true },   // built with another program name
        { "Linux Audio Systems", "", "", true },
        { "", "Mixbus", "", true },
        { "", "", "ardour8", true },   // no answer at all, known by its program
        { "", "LiveTrax", "", true },
        { "MusE", "MusE", "muse4", false },
        { "Korrin test", "kr-vsthost", "e2e_tests", false },
        { "", "", "", false },
        { "Bitwig GmbH", "Bitwig Studio", "BitwigStudio", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (KrPluginInstance::hostWantsNotificationsFromTheAudioThread (c.vendor, c.product, c.program), c.audioThread)
            << c.vendor << " / " << c.product << " / " << c.program;
}
