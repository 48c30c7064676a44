#pragma once

namespace kr::clock
{
/** A Follower that answers a move of the manual clock on the message thread: the callback runs
    there, once per batch of moves, for as long as the follower is registered. Registered from
    construction until stop() or destruction; after stop() the callback is never called. */
class MessageThreadFollower : public Follower,
                              private juce::AsyncUpdater
{
public:
    explicit MessageThreadFollower (std::function<void()> onMoved);
    ~MessageThreadFollower() override;

    /** Unregisters and drops a callback already posted. For an owner whose callback reads
        members that go before this object does. */
    void stop();

    void clockMoved() override;

private:
    void handleAsyncUpdate() override;

    std::function<void()> callback;

    JUCE_DECLARE_NON_COPYABLE (MessageThreadFollower)
};
}
