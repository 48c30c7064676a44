// Host threading patterns that hang or crash a plug-in whose host calls wait for its message
// thread, reproduced with the window open: a GUI thread that joins a worker saving or restoring
// the state, a host mutex held around effGetChunk and taken again in the host callbacks while a
// recall notifies the host, state calls from the audio thread, effClose on a worker that the GUI
// thread joins, and hosts that exit right after such a close. Also where the host hears the
// plug-in's notifications from (the GUI thread; in Ardour the audio thread while it processes),
// and hosts that wait or hold their own threads inside those callbacks.

#include <gtest/gtest.h>
#include "VstHost.h"
#include "X11Window.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>

namespace
{
vsthost::Library& threadsLibrary()
{
    static vsthost::Library lib (KR_PLUGIN_SO);
    return lib;
}

using Bytes = std::vector<unsigned char>;
using Clock = std::chrono::steady_clock;

constexpr int generousMs = 10000;

/** Ends the test program when a pattern deadlocks: a failed test must never hang the run. */
class Watchdog
{
public:
    explicit Watchdog (std::string what, int timeoutMs = 60000)
        : thread ([this, what = std::move (what), timeoutMs] {
              std::unique_lock<std::mutex> g (lock);

              if (! stopped.wait_for (g, std::chrono::milliseconds (timeoutMs), [this] { return done; }))
              {
                  std::fprintf (stderr, "HANG: %s did not finish within %d ms\n", what.c_str(), timeoutMs);
                  std::fflush (stderr);
                  std::_Exit (1);
              }
          })
    {
    }

    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> g (lock);
            done = true;
        }
        stopped.notify_all();
        thread.join();
    }

private:
    std::mutex lock;
    std::condition_variable stopped;
    bool done = false;
    std::thread thread;
};

/** Balanced gestures per parameter, an automate inside each, and no end before its begin. */
void expectBalanced (const std::vector<vsthost::HostEvent>& events)
{
    int depth[19] = {};

    for (const auto& e : events)
    {
        ASSERT_GE (e.index, 0);
        ASSERT_LT (e.index, 19);

        if (e.kind == vsthost::HostEvent::beginEdit)
        {
            ++depth[e.index];
        }
        else if (e.kind == vsthost::HostEvent::endEdit)
        {
            EXPECT_GE (--depth[e.index], 0) << "end before begin on " << e.index;
        }
    }

    for (int i = 0; i < 19; ++i)
        EXPECT_EQ (depth[i], 0) << "unbalanced gestures on " << i;
}

/** Every gesture the host was told of has ended. */
bool gesturesClosed (const std::vector<vsthost::HostEvent>& events)
{
    int depth[19] = {};

    for (const auto& e : events)
        if (e.index >= 0 && e.index < 19 && e.kind != vsthost::HostEvent::automate)
            depth[e.index] += e.kind == vsthost::HostEvent::beginEdit ? 1 : -1;

    return std::all_of (std::begin (depth), std::end (depth), [] (int d) { return d == 0; });
}

int countEnds (const std::vector<vsthost::HostEvent>& events, int index)
{
    int n = 0;
    for (const auto& e : events)
        n += (e.kind == vsthost::HostEvent::endEdit && e.index == index) ? 1 : 0;
    return n;
}

/** The plug-in with its window open; this (test) thread is the host's GUI thread. */
struct OpenWindow : ::testing::Test
{
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "no X display; the test command runs under xvfb-run";

        ASSERT_TRUE (threadsLibrary().isOpen()) << threadsLibrary().getError();
        plugin = std::make_unique<vsthost::Plugin> (threadsLibrary(), hostIdentity());
        ASSERT_TRUE (plugin->isLoaded());

        window = std::make_unique<vsthost::X11Window> (752, 645, "host threads");
        ASSERT_TRUE (window->isOpen());
        ASSERT_TRUE (plugin->openEditor (window->getWindowId()));
        idleFor (50);
    }

    void TearDown() override
    {
        plugin.reset();   // closes the editor first
        window.reset();
    }

    /** The GUI thread's idle, as a DAW calls it. */
    void idleOnce()
    {
        plugin->idle();
        window->pumpEvents();
    }

    /** The GUI thread's idle for a while, as a DAW paces it; nothing is checked on its timing. */
    void idleFor (int ms)
    {
        const auto end = Clock::now() + std::chrono::milliseconds (ms);

        while (Clock::now() < end)
        {
            idleOnce();
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    }

    bool idleUntil (const std::function<bool()>& condition, int timeoutMs = generousMs)
    {
        const auto end = Clock::now() + std::chrono::milliseconds (timeoutMs);

        while (! condition())
        {
            if (Clock::now() > end)
                return false;

            idleOnce();
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }

        return true;
    }

    /** The GUI thread joins the worker without idling meanwhile. */
    bool guiThreadJoins (vsthost::Worker& worker)
    {
        if (worker.joinWithin (generousMs))
            return true;

        worker.finishWhileIdling (*plugin);
        return false;
    }

    /** A chunk of another instance on snapshot 4, with values of its own. The instances share
        one message thread, which is this GUI thread while the window is open: it idles here. */
    Bytes otherChunk (float base)
    {
        vsthost::Plugin other (threadsLibrary());
        other.setParameter (18, 4.0f / 31.0f);
        EXPECT_TRUE (idleUntil ([&] { return countEnds (other.events(), 17) > 0; }));

        for (int i = 0; i < 18; ++i)
            other.setParameter (i, base + (float) i / 100.0f);

        return other.getChunk();
    }

    virtual vsthost::Identity hostIdentity() const { return {}; }

    std::unique_ptr<vsthost::Plugin> plugin;
    std::unique_ptr<vsthost::X11Window> window;
};

/** The same, in a host that says it is Ardour: it is told from inside its audio callback. */
struct OpenWindowInArdour : OpenWindow
{
    vsthost::Identity hostIdentity() const override { return vsthost::Identity::ardour(); }
};

/** A host's audio thread, calling processReplacing every millisecond or so until stopped. */
struct AudioThread
{
    explicit AudioThread (vsthost::Plugin& p)
        : plugin (p), thread ([this] {
              std::vector<float> l (64), r (64);
              float* io[] = { l.data(), r.data() };

              while (! stop)
              {
                  plugin.processReplacing (io, io, 64);
                  ++blocks;
                  std::this_thread::sleep_for (std::chrono::milliseconds (1));
              }
          })
    {
    }

    ~AudioThread()
    {
        stop = true;
        thread.join();
    }

    std::thread::id id() const { return thread.get_id(); }

    vsthost::Plugin& plugin;
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread thread;
};

/** Holds whatever thread calls hold() until release(). */
struct Hold
{
    void hold()
    {
        std::unique_lock<std::mutex> g (lock);
        ++timesHeld;
        changed.notify_all();
        changed.wait (g, [this] { return released; });
    }

    bool waitUntilHeld (int timeoutMs)
    {
        std::unique_lock<std::mutex> g (lock);
        return changed.wait_for (g, std::chrono::milliseconds (timeoutMs), [this] { return timesHeld > 0; });
    }

    int held()
    {
        const std::lock_guard<std::mutex> g (lock);
        return timesHeld;
    }

    void release()
    {
        const std::lock_guard<std::mutex> g (lock);
        released = true;
        changed.notify_all();
    }

    std::mutex lock;
    std::condition_variable changed;
    int timesHeld = 0;
    bool released = false;
};
}

TEST_F (OpenWindow, TheGuiThreadJoinsAWorkerThatSavesTheState)
{
    plugin->setParameter (2, 0.8f);
    idleOnce();

    for (int round = 0; round < 10; ++round)
    {
        Bytes chunk;
        vsthost::Worker worker ([&] { chunk = plugin->getChunk(); });
        ASSERT_TRUE (guiThreadJoins (worker)) << "effGetChunk waited for the GUI thread, round " << round;

        ASSERT_GT (chunk.size(), 1000u);
        EXPECT_EQ (std::string (chunk.begin(), chunk.begin() + 11), "OLVEX_1_2_0");
        idleOnce();
    }

    // The save held the value: another instance shows it.
    Bytes chunk;
    vsthost::Worker worker ([&] { chunk = plugin->getChunk(); });
    ASSERT_TRUE (guiThreadJoins (worker));
    vsthost::Plugin other (threadsLibrary());
    other.setChunk (chunk);
    EXPECT_EQ (other.getParameter (2), 0.8f);
}

TEST_F (OpenWindow, TheGuiThreadJoinsAWorkerThatRestoresTheStateAndTheValuesAreLiveAtOnce)
{
    const auto chunk = otherChunk (0.1f);
    plugin->clearEvents();

    std::vector<float> values;
    Bytes savedRightAfter;

    vsthost::Worker worker ([&] {
        plugin->setChunk (chunk);

        for (int i = 0; i < 19; ++i)
            values.push_back (plugin->getParameter (i));

        savedRightAfter = plugin->getChunk();
    });

    ASSERT_TRUE (guiThreadJoins (worker)) << "effSetChunk waited for the GUI thread";

    for (int i = 0; i < 18; ++i)
        EXPECT_EQ (values[(size_t) i], 0.1f + (float) i / 100.0f) << i;

    EXPECT_EQ (values[18], 4.0f / 31.0f);
    EXPECT_EQ (savedRightAfter, chunk);
    EXPECT_EQ (plugin->getParamDisplay (18), "5");

    // The host hears of the load on the GUI thread's next idle (no audio is running).
    ASSERT_TRUE (idleUntil ([&] { return countEnds (plugin->events(), 17) >= 1 && gesturesClosed (plugin->events()); }));
    const auto events = plugin->events();
    expectBalanced (events);

    for (const auto& e : events)
        EXPECT_EQ (e.thread, std::this_thread::get_id());
}

TEST_F (OpenWindow, AHostMutexHeldAroundGetChunkAndTakenInTheCallbacksWhileRecallsNotifyTheHost)
{
    // Snapshots 0 and 7 differ, so every selection recalls and notifies the host.
    plugin->setParameter (18, 7.0f / 31.0f);
    ASSERT_TRUE (idleUntil ([&] { return countEnds (plugin->events(), 17) >= 1; }));

    for (int i = 0; i < 18; ++i)
        plugin->setParameter (i, 0.9f - (float) i / 50.0f);

    idleOnce();

    std::mutex hostMutex;
    plugin->setCallbackMutex (&hostMutex);
    plugin->clearEvents();

    const Watchdog watchdog ("the host-mutex pattern");
    std::atomic<int> saves { 0 };

    vsthost::Worker worker ([&] {
        for (int i = 0; i < 200; ++i)
        {
            const std::lock_guard<std::mutex> g (hostMutex);
            const auto chunk = plugin->getChunk();

            if (chunk.size() > 1000)
                ++saves;
        }
    });

    // The GUI thread selects snapshots and idles, which runs the recalls.
    int selection = 0;

    while (! worker.isDone())
    {
        plugin->setParameter (18, (float) ((selection++ % 2) * 7) / 31.0f);

        for (int i = 0; i < 5; ++i)
        {
            idleOnce();
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }

    ASSERT_TRUE (worker.joinWithin (generousMs));
    EXPECT_EQ (saves.load(), 200);
    ASSERT_TRUE (idleUntil ([&] { return countEnds (plugin->events(), 17) >= 1 && gesturesClosed (plugin->events()); }));
    expectBalanced (plugin->events());
    plugin->setCallbackMutex (nullptr);
}

TEST_F (OpenWindow, StateCallsFromTheAudioThreadWhileTheGuiThreadIdles)
{
    const auto chunk = otherChunk (0.3f);
    const Watchdog watchdog ("state calls from the audio thread");

    std::atomic<bool> audioDone { false };
    std::atomic<int> saves { 0 }, loads { 0 };
    std::atomic<long long> slowestSaveUs { 0 }, slowestLoadUs { 0 };

    std::thread audio ([&] {
        std::vector<float> l (512), r (512);
        float* io[] = { l.data(), r.data() };

        for (int block = 0; block < 300; ++block)
        {
            plugin->processReplacing (io, io, 512);

            if (block % 10 == 0 || block % 50 == 25)
            {
                const auto start = Clock::now();
                const bool load = block % 50 == 25;

                if (load)
                {
                    plugin->setChunk (chunk);
                    ++loads;
                }
                else if (plugin->getChunk().size() > 1000)
                {
                    ++saves;
                }

                const auto us = std::chrono::duration_cast<std::chrono::microseconds> (Clock::now() - start).count();
                auto& slowest = load ? slowestLoadUs : slowestSaveUs;
                slowest = std::max (slowest.load(), (long long) us);
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        audioDone = true;
    });

    int selection = 0;

    while (! audioDone)
    {
        plugin->setParameter (18, (float) (selection++ % 3) / 31.0f);
        idleFor (8);
    }

    audio.join();
    EXPECT_EQ (saves.load(), 30);
    EXPECT_EQ (loads.load(), 6);
    std::printf ("slowest on the audio thread: effGetChunk %lld us, effSetChunk %lld us\n",
                 slowestSaveUs.load(), slowestLoadUs.load());

    // The last load left its values; the host heard everything balanced.
    plugin->setChunk (chunk);
    EXPECT_EQ (plugin->getParameter (0), 0.3f);
    EXPECT_EQ (plugin->getChunk(), chunk);

    // With the audio thread gone, the message thread delivers what is left once the stall
    // limit has passed.
    EXPECT_TRUE (idleUntil ([&] { return gesturesClosed (plugin->events()); }));
    expectBalanced (plugin->events());
}

TEST_F (OpenWindowInArdour, WhileTheHostProcessesARecallReachesItFromTheAudioThreadInOrder)
{
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread::id audioThread;

    std::thread audio ([&] {
        audioThread = std::this_thread::get_id();
        std::vector<float> l (64), r (64);
        float* io[] = { l.data(), r.data() };

        while (! stop)
        {
            plugin->processReplacing (io, io, 64);
            ++blocks;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    // The host processes: blocks follow each other before the recall starts. Snapshot 6 gets
    // values of its own first (Ardour tells nothing but from the audio callback).
    ASSERT_TRUE (idleUntil ([&] { return blocks.load() >= 2; }));
    plugin->setParameter (18, 6.0f / 31.0f);
    ASSERT_TRUE (idleUntil ([&] { return countEnds (plugin->events(), 17) >= 1; }));

    for (int i = 0; i < 18; ++i)
        plugin->setParameter (i, 0.05f * (float) (i + 1));

    idleOnce();
    plugin->clearEvents();
    plugin->setParameter (18, 0.0f);   // back to snapshot 0: a recall of 18 values

    ASSERT_TRUE (idleUntil ([&] { return countEnds (plugin->events(), 17) >= 1; }));

    // Nothing more follows: what is posted has run, and two more blocks have delivered what it
    // queued.
    idleOnce();
    const auto blocksSeen = blocks.load();
    ASSERT_TRUE (idleUntil ([&] { return blocks.load() >= blocksSeen + 2; }));
    stop = true;
    audio.join();

    const auto events = plugin->events();
    ASSERT_EQ (events.size(), 18u * 3u);
    expectBalanced (events);

    for (int i = 0; i < 18; ++i)
    {
        EXPECT_EQ (events[(size_t) i * 3].kind, vsthost::HostEvent::beginEdit);
        EXPECT_EQ (events[(size_t) i * 3 + 1].kind, vsthost::HostEvent::automate);
        EXPECT_EQ (events[(size_t) i * 3 + 1].value, plugin->getParameter (i));
        EXPECT_EQ (events[(size_t) i * 3 + 2].kind, vsthost::HostEvent::endEdit);
    }

    for (const auto& e : events)
        EXPECT_EQ (e.thread, audioThread) << "heard outside the audio thread while it processed";
}

TEST_F (OpenWindow, AHostWhoseEndWaitsForItsOwnAudioThreadHearsEveryGestureFromTheGuiThread)
{
    // MusE in Touch: an end told on its audio thread sends a message to that same thread and
    // waits for the answer, for ever. Here the wait lasts until the test ends.
    Hold waitingForItself;
    std::atomic<std::thread::id> audioId {};
    plugin->setEditHandler ([&] (const vsthost::HostEvent& e) {
        if (e.kind == vsthost::HostEvent::endEdit && std::this_thread::get_id() == audioId.load())
            waitingForItself.hold();
    });

    // Snapshots 0 and 7 differ, so every selection recalls and notifies the host.
    plugin->setParameter (18, 7.0f / 31.0f);
    ASSERT_TRUE (idleUntil ([&] { return countEnds (plugin->events(), 17) >= 1; }));

    for (int i = 0; i < 18; ++i)
        plugin->setParameter (i, 0.9f - (float) i / 50.0f);

    idleOnce();

    const Watchdog watchdog ("a host whose end waits for its audio thread");
    {
        AudioThread audio (*plugin);
        audioId = audio.id();
        ASSERT_TRUE (idleUntil ([&] { return audio.blocks.load() >= 2; }));
        plugin->clearEvents();

        // Recalls, each a begin, a value and an end of 18 parameters, while the audio runs.
        for (int round = 1; round <= 4; ++round)
        {
            plugin->setParameter (18, (float) (((round + 1) % 2) * 7) / 31.0f);
            ASSERT_TRUE (idleUntil ([&] { return countEnds (plugin->events(), 17) >= round && gesturesClosed (plugin->events()); }));
        }

        // The host's audio thread still runs.
        const auto blocksSeen = audio.blocks.load();
        EXPECT_TRUE (idleUntil ([&] { return audio.blocks.load() >= blocksSeen + 2; }));
        waitingForItself.release();
    }

    EXPECT_EQ (waitingForItself.held(), 0) << "an end was told on the audio thread";
    const auto events = plugin->events();
    expectBalanced (events);
    EXPECT_EQ (countEnds (events, 0), 4);

    for (const auto& e : events)
        EXPECT_EQ (e.thread, std::this_thread::get_id()) << "heard outside the GUI thread";
}

TEST_F (OpenWindowInArdour, AHostHoldingItsAudioThreadInsideTheCallbackNeverHoldsTheGuiThread)
{
    // The host holds its audio thread inside the first end it is told there, once the test
    // is ready.
    Hold hold;
    std::atomic<std::thread::id> audioId {};
    std::atomic<bool> holding { false };
    plugin->setEditHandler ([&] (const vsthost::HostEvent& e) {
        if (e.kind == vsthost::HostEvent::endEdit && std::this_thread::get_id() == audioId.load() && holding.exchange (false))
            hold.hold();
    });

    const Watchdog watchdog ("a host holding its audio thread");
    long long longestIdleUs = 0;
    int idlesWhileHeld = 0;
    {
        AudioThread audio (*plugin);
        audioId = audio.id();
        ASSERT_TRUE (idleUntil ([&] { return audio.blocks.load() >= 2; }));

        // Snapshots 0 and 7 differ, so every selection recalls and notifies the host.
        plugin->setParameter (18, 7.0f / 31.0f);
        ASSERT_TRUE (idleUntil ([&] { return countEnds (plugin->events(), 17) >= 1; }));

        for (int i = 0; i < 18; ++i)
            plugin->setParameter (i, 0.9f - (float) i / 50.0f);

        idleOnce();
        plugin->clearEvents();
        holding = true;

        plugin->setParameter (18, 0.0f);   // a recall: the audio thread is told, and held
        ASSERT_TRUE (idleUntil ([&] { return hold.held() > 0; }));

        // More to tell while the audio thread is held; the GUI thread idles past the stall limit
        // (a second), from which the new changes are held for the audio thread.
        plugin->setParameter (18, 7.0f / 31.0f);
        const auto end = Clock::now() + std::chrono::milliseconds (2500);

        while (Clock::now() < end)
        {
            const auto start = Clock::now();
            idleOnce();
            longestIdleUs = std::max (longestIdleUs, (long long) std::chrono::duration_cast<std::chrono::microseconds> (Clock::now() - start).count());
            ++idlesWhileHeld;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }

        // Every idle returned while the audio thread was still held.
        EXPECT_EQ (hold.held(), 1);
        hold.release();

        // The host hears the rest, ending on the values of the second recall; where the first
        // recall's end and the second's begin were still queued together, they merged into one
        // gesture.
        const auto heardFinalValues = [&] {
            const auto events = plugin->events();

            if (! gesturesClosed (events))
                return false;

            for (int i = 0; i < 18; ++i)
            {
                auto last = std::find_if (events.rbegin(), events.rend(), [i] (const auto& e) {
                    return e.index == i && e.kind == vsthost::HostEvent::automate;
                });

                if (last == events.rend() || last->value != plugin->getParameter (i))
                    return false;
            }

            return true;
        };

        ASSERT_TRUE (idleUntil (heardFinalValues));
    }

    std::printf ("%d idles while the audio thread was held, the longest %lld us\n", idlesWhileHeld, longestIdleUs);
    EXPECT_GT (idlesWhileHeld, 10);
    expectBalanced (plugin->events());
}

TEST_F (OpenWindow, TheGuiThreadJoinsAWorkerThatClosesThePlugInWithTheWindowStillOpen)
{
    // A host that tears a plug-in down on a worker without closing its window first, and joins
    // the worker from its GUI thread, which then calls nothing else.
    plugin->setParameter (2, 0.8f);
    idleOnce();

    const Watchdog watchdog ("effClose on a worker with the window open");
    vsthost::Worker worker ([&] { plugin->closeLeavingEditorOpen(); });
    ASSERT_TRUE (guiThreadJoins (worker)) << "effClose waited for the GUI thread";
    EXPECT_FALSE (plugin->isLoaded());

    // The plug-in's own message thread runs again: another instance, with no window, hears of
    // a recall without any idle call.
    vsthost::Plugin other (threadsLibrary());
    other.setParameter (18, 4.0f / 31.0f);
    EXPECT_TRUE (other.waitForEvents ([] (const auto& events) { return countEnds (events, 17) > 0; }, generousMs));
}

// MusE removes a plug-in by closing it on its audio thread while its GUI thread waits for that
// thread; another instance's window stays open, and the closed one's own window may be open too.
TEST_F (OpenWindow, AnotherInstanceClosedOnAWorkerThatTheGuiThreadJoinsIsDeletedInTheNextIdle)
{
    EXPECT_GE (threadsLibrary().liveEffects(), 1) << "the module does not count its instances";

    for (const bool ownWindowOpen : { false, true })
    {
        SCOPED_TRACE (ownWindowOpen ? "its own window open" : "its own window closed");
        const auto liveBefore = threadsLibrary().liveEffects();
        const auto callsBefore = vsthost::Plugin::callsForClosedEffects();

        vsthost::Plugin second (threadsLibrary());
        ASSERT_TRUE (second.isLoaded());
        std::unique_ptr<vsthost::X11Window> secondWindow;

        if (ownWindowOpen)
        {
            secondWindow = std::make_unique<vsthost::X11Window> (752, 645, "second instance");
            ASSERT_TRUE (second.openEditor (secondWindow->getWindowId()));
            second.idle();
            secondWindow->pumpEvents();
        }

        // A recall on its way to the message thread: it would tell the host of 18 values
        // after the close.
        second.setParameter (18, 4.0f / 31.0f);

        const Watchdog watchdog ("effClose on a worker while another instance's window is open");
        vsthost::Worker worker ([&] { second.closeLeavingEditorOpen(); });
        ASSERT_TRUE (guiThreadJoins (worker)) << "effClose waited for the GUI thread";

        // The GUI thread idles the first window, and the closed instance goes there.
        ASSERT_TRUE (idleUntil ([&] { return threadsLibrary().liveEffects() == liveBefore; }));
        EXPECT_EQ (vsthost::Plugin::callsForClosedEffects(), callsBefore) << "the host heard of a closed instance";
        secondWindow.reset();
    }

    // The first window still works: a recall reaches the host.
    plugin->clearEvents();
    plugin->setParameter (18, 3.0f / 31.0f);
    EXPECT_TRUE (idleUntil ([&] { return countEnds (plugin->events(), 17) > 0; }));
}

TEST_F (OpenWindow, TheOnlyWindowsInstanceClosedOnAWorkerIsDeletedWithoutTheGuiThread)
{
    const auto liveBefore = threadsLibrary().liveEffects();
    ASSERT_GE (liveBefore, 1) << "the module does not count its instances";
    const auto callsBefore = vsthost::Plugin::callsForClosedEffects();
    plugin->setParameter (18, 4.0f / 31.0f);

    const Watchdog watchdog ("effClose on a worker with the only window open");
    vsthost::Worker worker ([&] { plugin->closeLeavingEditorOpen(); });
    ASSERT_TRUE (guiThreadJoins (worker)) << "effClose waited for the GUI thread";

    // The GUI thread calls nothing more; the instance goes all the same.
    const auto end = Clock::now() + std::chrono::milliseconds (generousMs);

    while (threadsLibrary().liveEffects() != liveBefore - 1 && Clock::now() < end)
        std::this_thread::yield();

    EXPECT_EQ (threadsLibrary().liveEffects(), liveBefore - 1);
    EXPECT_EQ (vsthost::Plugin::callsForClosedEffects(), callsBefore) << "the host heard of a closed instance";
}

// While a worker closes the instance whose window is the only one open, the GUI thread creates
// another instance and opens its window: JUCE's GUI code must never run on both threads.
TEST_F (OpenWindow, TheOnlyWindowsInstanceClosedOnAWorkerWhileTheGuiThreadOpensAnother)
{
    const auto liveBefore = threadsLibrary().liveEffects();
    const Watchdog watchdog ("closing the only window's instance while another opens");

    for (int round = 0; round < 20; ++round)
    {
        auto closing = std::move (plugin);
        auto closingWindow = std::move (window);

        vsthost::Worker worker ([&] { closing->closeLeavingEditorOpen(); });
        plugin = std::make_unique<vsthost::Plugin> (threadsLibrary());
        ASSERT_TRUE (plugin->isLoaded());
        window = std::make_unique<vsthost::X11Window> (752, 645, "next instance");
        ASSERT_TRUE (plugin->openEditor (window->getWindowId()));
        ASSERT_TRUE (guiThreadJoins (worker)) << "effClose waited for the GUI thread, round " << round;

        // Whoever deleted it, it is gone after the GUI thread's next idle.
        idleOnce();
        EXPECT_EQ (threadsLibrary().liveEffects(), liveBefore) << "round " << round;
        closingWindow.reset();
    }

    plugin->clearEvents();
    plugin->setParameter (18, 3.0f / 31.0f);
    EXPECT_TRUE (idleUntil ([&] { return countEnds (plugin->events(), 17) > 0; }));
}

// A host that closes every instance on a worker, leaving both windows open, and whose GUI thread
// then calls nothing more.
TEST_F (OpenWindow, EveryWindowsInstanceClosedOnAWorkerIsDeletedWithoutTheGuiThread)
{
    const auto liveBefore = threadsLibrary().liveEffects();
    ASSERT_GE (liveBefore, 1) << "the module does not count its instances";
    const auto callsBefore = vsthost::Plugin::callsForClosedEffects();

    vsthost::Plugin second (threadsLibrary());
    ASSERT_TRUE (second.isLoaded());
    vsthost::X11Window secondWindow (752, 645, "second instance");
    ASSERT_TRUE (second.openEditor (secondWindow.getWindowId()));
    idleOnce();
    second.idle();
    secondWindow.pumpEvents();
    plugin->setParameter (18, 4.0f / 31.0f);
    second.setParameter (18, 5.0f / 31.0f);

    const Watchdog watchdog ("effClose of both instances on a worker with both windows open");
    vsthost::Worker worker ([&] {
        plugin->closeLeavingEditorOpen();
        second.closeLeavingEditorOpen();
    });
    ASSERT_TRUE (guiThreadJoins (worker)) << "effClose waited for the GUI thread";

    // The GUI thread calls nothing more; both go all the same.
    const auto end = Clock::now() + std::chrono::milliseconds (generousMs);

    while (threadsLibrary().liveEffects() != liveBefore - 1 && Clock::now() < end)
        std::this_thread::yield();

    EXPECT_EQ (threadsLibrary().liveEffects(), liveBefore - 1);
    EXPECT_EQ (vsthost::Plugin::callsForClosedEffects(), callsBefore) << "the host heard of a closed instance";

    // The plug-in's own message thread runs again: a new instance, with no window, hears of a
    // recall without any idle call.
    vsthost::Plugin other (threadsLibrary());
    other.setParameter (18, 4.0f / 31.0f);
    EXPECT_TRUE (other.waitForEvents ([] (const auto& events) { return countEnds (events, 17) > 0; }, generousMs));
}

// A host that returns from main right after closing on a worker, run as a child process: what
// the module handed on has finished before the exit destroys the static objects it uses (JUCE's
// and the module's). Under the sanitizers any report fails the child (the address sanitizer
// aborts, the thread sanitizer's exit status is 66). Each kind runs a few times: a run of the
// old code did not always overlap.
TEST (HostExit, ClosingsOnAWorkerFinishBeforeTheExitWithWindowsOpenOrTheGuiThreadBusy)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no X display; the test command runs under xvfb-run";

    for (const char* mode : { "window", "windows", "busy" })
    {
        for (int run = 0; run < 3; ++run)
        {
            SCOPED_TRACE (std::string ("--close-and-exit ") + mode + ", run " + std::to_string (run));
            // Clang 14's leak checker misreads the module's dynamic thread-local block on this
            // glibc and crashes at the host's exit, whatever the plug-in does: the child runs
            // without that interception (the address checks stay). Sanitizer reports from two
            // threads at once can hang the child: it is killed after a minute.
            const auto command = std::string ("ASAN_OPTIONS=\"$ASAN_OPTIONS:intercept_tls_get_addr=0\" timeout -s KILL 60 '" KR_VSTHOST "' '" KR_PLUGIN_SO "' --close-and-exit ")
                                 + mode + " 2>&1";
            auto* child = popen (command.c_str(), "r");
            ASSERT_NE (child, nullptr);

            std::string output;
            char buffer[4096];

            for (size_t n; (n = std::fread (buffer, 1, sizeof (buffer), child)) > 0;)
                output.append (buffer, n);

            const auto status = pclose (child);
            EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "status " << status << "\n" << output;
            EXPECT_EQ (output.find ("Sanitizer"), std::string::npos) << output;
            EXPECT_EQ (output.find ("runtime error"), std::string::npos) << output;
        }
    }
}
