// Answers whether the caller may touch components; if not, it queues the refresh callback, which
// the message thread later runs through the async updater.
KrMessageThreadHandOver::KrMessageThreadHandOver (std::function<void()> refreshFromRegistry)
    : refresh (std::move (refreshFromRegistry))
{
}

KrMessageThreadHandOver::~KrMessageThreadHandOver()
{
    // A refresh still queued is dropped, so it never runs after this object is destroyed.
    cancelPendingUpdate();
}

bool KrMessageThreadHandOver::callerOwnsMessageThread() noexcept
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    // Without a message manager there is no message thread to protect.
    return mm == nullptr || mm->isThisTheMessageThread() || mm->currentThreadHasLockedMessageManager();
}

bool KrMessageThreadHandOver::mayTouchComponents()
{
    if (callerOwnsMessageThread())
        return true;

    triggerAsyncUpdate();
    return false;
}

void KrMessageThreadHandOver::handleAsyncUpdate()
{
    if (refresh)
        refresh();
}
