// Locks the message manager only off the message thread and when the lock is not already held;
// otherwise locked stays true.
KrMessageThreadLock::KrMessageThreadLock()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    if (mm == nullptr || mm->isThisTheMessageThread() || mm->currentThreadHasLockedMessageManager())
        return;

    lock = std::make_unique<juce::MessageManagerLock>();
    locked = lock->lockWasGained();
}

KrMessageThreadLock::~KrMessageThreadLock() = default;
