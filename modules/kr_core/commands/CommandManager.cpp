CommandManager::CommandManager() : asyncCallback (*this) {}

CommandManager::~CommandManager()
{
    asyncCallback.cancelPendingUpdate();

    // Undelivered commands are dropped unread, newest first.
    while (! queue.empty())
        queue.pop_back();
}

void CommandManager::sendCommand (std::unique_ptr<KrCommand> command)
{
    if (command == nullptr)
        return;

    queue.push_back (std::move (command));
    asyncCallback.triggerAsyncUpdate();
}

void CommandManager::addCommandListener (CommandListener* listener)
{
    if (listener != nullptr && std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back (listener);
}

void CommandManager::removeCommandListener (CommandListener* listener)
{
    if (auto it = std::find (listeners.begin(), listeners.end(), listener); it != listeners.end())
        listeners.erase (it);
}

void CommandManager::deliverNextCommand()
{
    if (queue.empty())
        return;

    auto command = std::move (queue.front());
    queue.pop_front();

    // Only the listeners registered now are asked; one that leaves during the walk is skipped
    // rather than called through a stale pointer.
    const auto asked = listeners;
    bool taken = false;

    for (auto it = asked.rbegin(); it != asked.rend() && ! taken; ++it)
        if (std::find (listeners.begin(), listeners.end(), *it) != listeners.end())
            taken = (*it)->commandListenerCallback (command.get());

    if (! taken)
        commandFallback (std::move (command));

    command.reset();

    if (! queue.empty())
        asyncCallback.triggerAsyncUpdate();
}
