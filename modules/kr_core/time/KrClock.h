#pragma once

/** The millisecond clock that the framework's timed behaviour reads (gesture ends, repeats,
    connect attempts). A juce::Timer only says that about its interval has passed, early or late
    by up to a tick of the timer thread; code that must act at a time keeps a deadline read from
    this clock and treats a timer call as a chance to check it.

    Tests replace the source with a manual clock, so that what they check never depends on how
    late a timer fires. The source is a plain function, swapped atomically: it may be read on
    any thread. */
namespace kr::clock
{
using Source = juce::int64 (*)() noexcept;

/** Milliseconds from the source: by default std::chrono::steady_clock, a monotonic count in 64
    bits that never wraps, so that a deadline taken at any uptime is reached. Deadlines and the
    time between two readings are kept in these 64 bits, never narrowed. */
juce::int64 nowMs() noexcept;

/** nullptr restores the real clock. */
void setSource (Source source) noexcept;

/** Something that waits for a deadline by this clock on a juce::Timer: it hears when a manual
    source has moved on, so that what is due happens then rather than when the timer's real
    interval has passed. clockMoved may be called on any thread and must only post (an
    AsyncUpdater's trigger, say); a follower removed is never called after the removal. */
struct Follower
{
    virtual ~Follower() = default;
    virtual void clockMoved() = 0;
};

void addFollower (Follower* follower);
void removeFollower (Follower* follower);

/** Called by whatever moves a manual source on: every follower checks its deadline. */
void notifyMoved();

/** How long a timer should wait for deadlineMs from now: at least 1 ms, so that a timer
    that fired early is started again rather than stopped. */
inline int msUntil (juce::int64 deadlineMs, juce::int64 nowMs) noexcept
{
    return (int) juce::jlimit ((juce::int64) 1, (juce::int64) std::numeric_limits<int>::max(), deadlineMs - nowMs);
}
}
