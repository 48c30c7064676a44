#include <chrono>

namespace kr::clock
{
namespace
{
    juce::int64 realClock() noexcept
    {
        // JUCE's millisecond counter has 32 bits and wraps to 0 49.7 days after the machine's
        // boot, where every deadline taken before would never come; the steady clock does not.
        using namespace std::chrono;
        return (juce::int64) duration_cast<milliseconds> (steady_clock::now().time_since_epoch()).count();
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
    return source.load (std::memory_order_acquire)();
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
