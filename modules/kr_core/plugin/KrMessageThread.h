#pragma once

/** Makes the calling thread act as JUCE's message thread for the lifetime of the object.

    On Linux, JUCE's VST 2 client runs a message thread of its own (or, while an editor is
    open, borrows the host's GUI thread), and the host makes its state calls on any thread.
    The registry, the snapshots and every listener belong to the message thread, so a state
    call on another thread holds the message-manager lock: the message thread is then parked
    between two messages, and nothing else touches the model while the call runs. On the
    message thread itself this does nothing.
*/
class KrMessageThreadLock
{
public:
    KrMessageThreadLock();
    ~KrMessageThreadLock();

    /** False only when the lock could not be had (no message manager exists). */
    bool isLocked() const noexcept { return locked; }

private:
    std::unique_ptr<juce::MessageManagerLock> lock;
    bool locked = true;

    JUCE_DECLARE_NON_COPYABLE (KrMessageThreadLock)
};
