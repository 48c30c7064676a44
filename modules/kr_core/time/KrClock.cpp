namespace kr::clock
{
namespace
{
    juce::uint32 realClock() noexcept
    {
        // Monotonic; wraps after 49 days, which a plug-in session is taken never to reach.
        return juce::Time::getMillisecondCounter();
    }

    std::atomic<Source> source { &realClock };

    struct Followers
    {
        std::mutex lock;
        std::vector<Follower*> list;
    };

    Followers& followers()
    {
        static Followers f;
        return f;
    }
}

juce::int64 nowMs() noexcept
{
    return (juce::int64) source.load (std::memory_order_acquire)();
}

void setSource (Source s) noexcept
{
    source.store (s != nullptr ? s : &realClock, std::memory_order_release);
}
}

namespace kr::clock
{
void addFollower (Follower* follower)
{
    auto& f = followers();
    const std::lock_guard<std::mutex> sl (f.lock);

    if (follower != nullptr && std::find (f.list.begin(), f.list.end(), follower) == f.list.end())
        f.list.push_back (follower);
}

void removeFollower (Follower* follower)
{
    auto& f = followers();
    const std::lock_guard<std::mutex> sl (f.lock);
    f.list.erase (std::remove (f.list.begin(), f.list.end(), follower), f.list.end());
}

void notifyMoved()
{
    // Held while they are told (each only posts), so that a removal waits for a call under way.
    auto& f = followers();
    const std::lock_guard<std::mutex> sl (f.lock);

    for (auto* follower : f.list)
        follower->clockMoved();
}
}
