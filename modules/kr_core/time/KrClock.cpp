namespace kr::clock
{
namespace
{
    juce::int64 realClock() noexcept
    {
        // Monotonic; wraps after 49 days, which a plug-in session is taken never to reach.
        return (juce::int64) juce::Time::getMillisecondCounter();
    }

    std::atomic<Source> source { &realClock };
}

juce::int64 nowMs() noexcept
{
    return source.load (std::memory_order_acquire)();
}

void setSource (Source s) noexcept
{
    source.store (s != nullptr ? s : &realClock, std::memory_order_release);
}
}
