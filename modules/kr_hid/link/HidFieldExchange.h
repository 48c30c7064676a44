#pragma once

/** The exchange of one field's value with a unit, shared by both kinds of link object: the
    value pending for the next answer, the value sent and awaited, and the last value the unit
    showed. Each integer (-1 for none) and the pending flag are exchanged atomically on their own:
    the HID thread takes and confirms, the message thread queues and repeats. */
class HidFieldExchange
{
public:
    /** Message thread: v goes out with the next answered main frame. */
    void queue (int v) noexcept;

    /** HID thread: the pending value, which is then awaited; false when nothing is pending. */
    bool takePending (int& v) noexcept;

    /** HID thread: what a main frame reports for the field. */
    enum class Seen
    {
        nothing,
        changedOnUnit,
        confirmed
    };
    Seen see (int hw) noexcept;

    /** Message thread, once a second while a value is awaited: false once nothing is awaited any
        more (the repeat stops); otherwise the awaited value is queued again unless the unit
        already shows it or something newer is pending. */
    bool repeat() noexcept;

    /** Message thread, from the repeat timer: what the timer does now. The repeat is due one
        interval after the last send or repeat, by kr::clock; a timer that fires before that
        waits out the rest (waitMs), so a repeat never comes early. */
    struct RepeatStep
    {
        bool keepRunning;
        int waitMs;
    };
    RepeatStep repeatStep() noexcept;

    static constexpr int repeatIntervalMs = 1000;

    std::atomic<int> lastHwValue { -1 };
    std::atomic<int> receivedHwValue { -1 };
    std::atomic<int> valueToSend { -1 };
    std::atomic<int> awaitingAck { -1 };
    std::atomic<bool> sendPending { false };
    /** kr::clock time at which an awaited value is queued again. */
    std::atomic<juce::int64> repeatDueMs { 0 };
};
