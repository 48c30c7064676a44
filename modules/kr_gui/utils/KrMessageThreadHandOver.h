#pragma once

/** Lets a view take a registry notification only where it may touch its components.

    Registry listeners run on the message thread (the host's state calls, too, leave their
    announcements to it). Should one arrive on any other thread, the view must not touch a
    component there: the call is dropped and the view is asked, on the message thread, to read
    everything it shows from the registry again. No value crosses the threads, so nothing needs
    a lock.
*/
class KrMessageThreadHandOver : private juce::AsyncUpdater
{
public:
    /** refreshFromRegistry runs on the message thread after a call was handed over. */
    explicit KrMessageThreadHandOver (std::function<void()> refreshFromRegistry);
    ~KrMessageThreadHandOver() override;

    /** True when the calling thread may touch components now. Otherwise schedules the
        refresh and returns false. Any thread. */
    bool mayTouchComponents();

    /** True when the calling thread is the message thread or holds the message-manager lock.
        The message thread is asked first: that check is synchronised with the host's idle
        calls, which set the message thread's id. */
    static bool callerOwnsMessageThread() noexcept;

private:
    void handleAsyncUpdate() override;

    std::function<void()> refresh;

    JUCE_DECLARE_NON_COPYABLE (KrMessageThreadHandOver)
};
