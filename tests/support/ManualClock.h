#pragma once

#include <kr_core/kr_core.h>

namespace krtest
{
/** Replaces kr::clock with a clock that moves only when the test moves it, for as long as it
    lives: timed behaviour then happens at exact times, however late the timers fire. One at a
    time per process. */
class ManualClock
{
public:
    explicit ManualClock (juce::int64 startMs = 1000000)
    {
        now().store (startMs);
        kr::clock::setSource (&read);
    }

    ~ManualClock() { kr::clock::setSource (nullptr); }

    juce::int64 nowMs() const { return now().load(); }
    void set (juce::int64 ms) { now().store (ms); }
    void advance (juce::int64 ms) { now().fetch_add (ms); }

private:
    static std::atomic<juce::int64>& now() noexcept
    {
        static std::atomic<juce::int64> ms { 0 };
        return ms;
    }

    static juce::int64 read() noexcept { return now().load(); }

    JUCE_DECLARE_NON_COPYABLE (ManualClock)
};
}
