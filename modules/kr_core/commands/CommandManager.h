#pragma once

/** Queues commands and delivers them one per message on the message thread.

    Each command is offered to the listeners from the most recently registered to the first,
    until one takes it; a command nobody takes goes to commandFallback. A command sent while
    another is being delivered waits for a later message, so delivery order is send order.

    Threading: message thread only, no lock; the one cross-thread piece is the AsyncUpdater's
    trigger.
*/
class CommandManager
{
public:
    CommandManager();
    virtual ~CommandManager();

    /** Queues the command (taking ownership) and asks for a delivery. Null is ignored. */
    void sendCommand (std::unique_ptr<KrCommand> command);

    /** Appends the listener unless it is registered already. */
    void addCommandListener (CommandListener* listener);

    /** Removes the first occurrence of the listener; an unknown listener changes nothing. */
    void removeCommandListener (CommandListener* listener);

    /** Receives, with ownership, each command that no listener took. Does nothing by default. */
    virtual void commandFallback (std::unique_ptr<KrCommand>) {}

    int getNumQueuedCommands() const noexcept { return (int) queue.size(); }
    const std::vector<CommandListener*>& getCommandListeners() const noexcept { return listeners; }

private:
    class CommandAsyncCallback : public juce::AsyncUpdater
    {
    public:
        explicit CommandAsyncCallback (CommandManager& ownerToUse) : owner (ownerToUse) {}
        ~CommandAsyncCallback() override { cancelPendingUpdate(); }
        void handleAsyncUpdate() override { owner.deliverNextCommand(); }

    private:
        CommandManager& owner;
    };

    void deliverNextCommand();

    CommandAsyncCallback asyncCallback;
    std::vector<CommandListener*> listeners;
    std::deque<std::unique_ptr<KrCommand>> queue;

    JUCE_DECLARE_NON_COPYABLE (CommandManager)
};
