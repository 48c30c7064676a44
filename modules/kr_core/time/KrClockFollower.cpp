/*
 * clockMoved only triggers the async update, whose handler runs the callback on the message
 * thread. stop unregisters before cancelling, so no trigger can follow the cancel.
 */
#include "KrClockFollower.h"

namespace kr::clock
{
MessageThreadFollower::MessageThreadFollower (std::function<void()> onMoved) : callback (std::move (onMoved))
{
    addFollower (this);
}

MessageThreadFollower::~MessageThreadFollower()
{
    stop();
}

void MessageThreadFollower::stop()
{
    removeFollower (this);
    cancelPendingUpdate();
}

void MessageThreadFollower::clockMoved()
{
    triggerAsyncUpdate();
}

void MessageThreadFollower::handleAsyncUpdate()
{
    callback();
}
}
