// The audio thread's side of the host notification queue takes no lock and allocates nothing.
// Every allocation and every mutex lock of this program is counted per thread; the sanitizer
// builds have their own allocator and lock interceptors, so there these tests are skipped.

#include <gtest/gtest.h>
#include "plugin/PluginInstance.h"
#include "plugin/tests/PluginInstanceTestAccess.h"
#include "support/AllocationCounter.h"
#include "support/ManualClock.h"

#include <dlfcn.h>
#include <pthread.h>
#include <thread>

namespace
{
thread_local long locks = 0;

long allocations() noexcept { return krtest::allocationsOnThisThread(); }
}

#if KR_COUNTS_ALLOCATIONS
extern "C" int pthread_mutex_lock (pthread_mutex_t* m)
{
    ++locks;
    static auto* real = reinterpret_cast<int (*) (pthread_mutex_t*)> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
    return real (m);
}

extern "C" int pthread_mutex_trylock (pthread_mutex_t* m)
{
    ++locks;
    static auto* real = reinterpret_cast<int (*) (pthread_mutex_t*)> (dlsym (RTLD_NEXT, "pthread_mutex_trylock"));
    return real (m);
}
#endif

namespace
{
struct CountingSink : KrHostNotificationQueue::Sink
{
    void hostValueChanged (int, float v) override
    {
        ++values;
        sum += v;
    }
    void hostGestureChanged (int, bool s) override { (s ? begins : ends)++; }

    int values = 0, begins = 0, ends = 0;
    float sum = 0.0f;
};

struct Counts
{
    long allocations, locks;
};

/** Runs f on a thread of its own, as the host's audio thread, and counts what it did there. */
template <typename Fn>
Counts onAudioThread (Fn&& f)
{
    Counts counts {};

    std::thread audio ([&] {
        const auto a = allocations(), l = locks;
        f();
        counts = { allocations() - a, locks - l };
    });
    audio.join();
    return counts;
}
}

TEST (HostQueueRealtime, TheAudioThreadTakesNoLockAndAllocatesNothing)
{
    if (! KR_COUNTS_ALLOCATIONS)
        GTEST_SKIP() << "the sanitizers count for themselves";

    // The counters themselves work on this platform.
    {
        std::mutex m;
        const auto l = locks, a = allocations();
        {
            const std::lock_guard<std::mutex> sl (m);
        }
        auto p = std::make_unique<int> (1);
        ASSERT_EQ (locks - l, 1);
        ASSERT_EQ (allocations() - a, 1);
    }

    CountingSink sink;
    KrHostNotificationQueue queue (19, sink);
    queue.setDelivery (KrHostNotificationQueue::Delivery::audioThread);
    krtest::ManualClock clock;
    queue.setSampleRate (48000.0);

    // Warm: the audio thread has run once, so the message thread queues from now on.
    onAudioThread ([&] { queue.audioBlockStarted (512); });

    for (int round = 0; round < 50; ++round)
    {
        for (int i = 0; i < 19; ++i)
        {
            queue.pushGesture (i, true);
            queue.pushValue (i, (float) round / 50.0f);
            queue.pushValue (i, (float) (round + 1) / 50.0f);
            queue.pushGesture (i, false);
        }
    }

    ASSERT_GT (queue.getNumQueued(), 0);

    const auto counts = onAudioThread ([&] {
        while (! queue.isEmpty())
            queue.audioBlockStarted (512);
    });

    EXPECT_EQ (counts.allocations, 0);
    EXPECT_EQ (counts.locks, 0);
    // Each parameter's back-to-back gestures reach the host as one.
    EXPECT_EQ (sink.begins, 19);
    EXPECT_EQ (sink.ends, 19);
    EXPECT_EQ (sink.values, 19);
}

TEST (HostQueueRealtime, TheInstancesAudioCallbackAllocatesNothingWhileItTellsTheHost)
{
    if (! KR_COUNTS_ALLOCATIONS)
        GTEST_SKIP() << "the sanitizers count for themselves";

    OlvexPluginInstance plugin;
    plugin.getHostNotifications().setDelivery (KrHostNotificationQueue::Delivery::audioThread);
    plugin.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    auto& registry = PluginInstanceTestAccess::params (plugin);

    onAudioThread ([&] { plugin.processBlock (buffer, midi); });

    // A recall's worth of notifications, queued by the message thread.
    for (int i = 0; i < 18; ++i)
    {
        registry.beginParamGesture (nullptr, i);
        registry.setParamValue (nullptr, i, 0.5f);
        registry.endParamGesture (nullptr, i);
    }

    ASSERT_EQ (plugin.getHostNotifications().getNumQueued(), 18 * 3);

    const auto counts = onAudioThread ([&] { plugin.processBlock (buffer, midi); });

    EXPECT_TRUE (plugin.getHostNotifications().isEmpty());
    EXPECT_EQ (counts.allocations, 0);
}

TEST (HostQueueRealtime, ALongHoldTakesNoMemoryAndTheBlockThatEndsItTakesNoLockAndAllocatesNothing)
{
    if (! KR_COUNTS_ALLOCATIONS)
        GTEST_SKIP() << "the sanitizers count for themselves";

    CountingSink sink;
    KrHostNotificationQueue queue (19, sink);
    queue.setDelivery (KrHostNotificationQueue::Delivery::audioThread);
    krtest::ManualClock clock;
    queue.setSampleRate (48000.0);
    queue.setProcessing (true);
    onAudioThread ([&] { queue.audioBlockStarted (512); });

    // Suspended (Ardour deactivates the plug-in) while far more changes come than the ring
    // holds: nothing is told, nothing is allocated, and what is held stays one gesture and one
    // value per parameter.
    queue.setProcessing (false);
    const auto allocationsBefore = allocations();
    int maxQueued = 0;

    for (int round = 0; round < 2000; ++round)
    {
        for (int i = 0; i < 19; ++i)
        {
            queue.pushGesture (i, true);
            queue.pushValue (i, (float) round / 2000.0f);
            queue.pushGesture (i, false);
        }

        maxQueued = std::max (maxQueued, queue.getNumQueued());
        clock.advance (50);
    }

    EXPECT_EQ (allocations() - allocationsBefore, 0);
    EXPECT_LE (maxQueued, 19 * 3);
    EXPECT_EQ (sink.begins + sink.values + sink.ends, 0) << "told outside the audio thread";

    queue.setProcessing (true);
    const auto counts = onAudioThread ([&] { queue.audioBlockStarted (512); });

    EXPECT_TRUE (queue.isEmpty());
    EXPECT_EQ (counts.allocations, 0);
    EXPECT_EQ (counts.locks, 0);
    EXPECT_EQ (sink.begins, 19);
    EXPECT_EQ (sink.values, 19);
    EXPECT_EQ (sink.ends, 19);
}
