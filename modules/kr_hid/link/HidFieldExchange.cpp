void HidFieldExchange::queue (int v) noexcept
{
    valueToSend = v;
    sendPending = true;
}

bool HidFieldExchange::takePending (int& v) noexcept
{
    if (! sendPending.exchange (false))
        return false;

    v = valueToSend.load();
    awaitingAck = v;
    repeatDueMs = kr::clock::nowMs() + repeatIntervalMs;
    return true;
}

HidFieldExchange::Seen HidFieldExchange::see (int hw) noexcept
{
    if (hw == lastHwValue.load())
        return Seen::nothing;

    const int awaited = awaitingAck.load();

    if (awaited == -1)
    {
        lastHwValue = hw;
        receivedHwValue = hw;
        return Seen::changedOnUnit;
    }

    if (hw == awaited)
    {
        // The echo. The value is recorded before the wait ends, so a repeat that runs meanwhile
        // sees either the wait still open with the value shown, or no wait at all.
        lastHwValue = hw;
        awaitingAck = -1;
        return Seen::confirmed;
    }

    return Seen::nothing;
}

bool HidFieldExchange::repeat() noexcept
{
    const int awaited = awaitingAck.load();

    // The echo arrived while this call was on its way: nothing is awaited any more.
    if (awaited == -1)
        return false;

    if (awaited == lastHwValue.load())
    {
        // The unit shows the sent value already. A repeat still pending goes, but a newer value
        // that the registry set meanwhile stays pending.
        awaitingAck = -1;

        if (valueToSend.load() == awaited)
            sendPending = false;

        return false;
    }

    if (! sendPending.load())
        queue (awaited);

    repeatDueMs = kr::clock::nowMs() + repeatIntervalMs;
    return true;
}

HidFieldExchange::RepeatStep HidFieldExchange::repeatStep() noexcept
{
    const auto now = kr::clock::nowMs();
    const auto due = repeatDueMs.load();

    if (now < due)
        return { true, kr::clock::msUntil (due, now) };

    if (! repeat())
        return { false, 0 };

    return { true, repeatIntervalMs };
}
