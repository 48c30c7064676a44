#pragma once

/** Base of the link objects of automatable parameters, so that a bridge can own them as one kind. */
class HwParameter
{
public:
    virtual ~HwParameter() = default;
};

//==============================================================================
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

//==============================================================================
/** Carries one automatable parameter between the registry and a unit.

    Towards the unit: a registry change is encoded and kept pending until the next answered main
    frame writes it (shouldUpdate, HID thread); the sent value is then awaited and marked pending
    again every second until a main frame reports it. From the unit: a field value that changed
    while nothing is awaited is handed to the message thread, which decodes it and sets the
    parameter with this object as source, inside a gesture that ends shortly after the unit
    stops moving the control.

    Threads: shouldUpdate and checkAndSendHidChanges run on the HID thread (and shouldUpdate on
    the thread of a state load, which holds the message thread parked); everything else on the
    message thread. Only the fields of HidFieldExchange are touched by both sides. */
class HidAutomatableParameter : public HwParameter,
                                public HidFieldExchange,
                                public KrParamsManager::AutomatableParamListener,
                                public juce::AsyncUpdater,
                                public juce::MultiTimer
{
public:
    using IntToFloat = std::function<float (int)>;
    using FloatToInt = std::function<int (float)>;
    using UpdateFrame = std::function<void (char*, int)>;

    enum TimerIds
    {
        gestureTimer = 0,
        repeatTimer = 1
    };

    static constexpr int firstGestureIntervalMs = 300;
    static constexpr int minGestureIntervalMs = 100;
    static constexpr int maxGestureIntervalMs = 1000;

    HidAutomatableParameter (KrParamsManager* params, int index,
                             IntToFloat hidIntToFloat, FloatToInt hidFloatToInt, UpdateFrame updateFrame);
    ~HidAutomatableParameter() override;

    /** Message thread: marks v for sending, whatever was last seen. */
    virtual void paramInit (float v);

    /** HID thread: writes a pending value into frame; true if it wrote. */
    virtual bool shouldUpdate (char* frame);

    /** HID thread: the field value a main frame reports. */
    virtual void checkAndSendHidChanges (int hw);

    using KrParamsManager::AutomatableParamListener::paramValueChanged;
    void paramValueChanged (int index, float v) override;

    void handleAsyncUpdate() override;
    void timerCallback (int timerId) override;

    /** Message thread, when a manual kr::clock has moved on: each running timer checks its
        deadline now, as if it had fired, rather than when its real interval ends. */
    void checkDeadlines();

    /** The gesture interval that follows a delivery elapsedMs after the previous one. */
    static int gestureIntervalFor (juce::int64 elapsedMs) noexcept;

    KrParamsManager* const params;
    const int index;

    float value = -1.0f;
    bool gestureActive = false;
    /** kr::clock time of the last delivery to the registry. */
    juce::int64 lastUpdateMs = 0;
    /** kr::clock time at which the open gesture ends: one gesture interval after lastUpdateMs.
        The gesture timer only checks it, since a timer may fire well before its interval. */
    juce::int64 gestureEndMs = 0;

    IntToFloat hidIntToFloat;
    FloatToInt hidFloatToInt;
    UpdateFrame updateFrame;

private:
    JUCE_DECLARE_NON_COPYABLE (HidAutomatableParameter)
};

class HidDeliveryBatch;

//==============================================================================
/** Carries one non-automatable value between the registry and a unit, like the automatable link
    object but without gestures. Every value passes through a float, so a value that the unit sets
    always reaches the registry as a double. It registers itself with the registry when built and
    leaves it when destroyed. */
class HidNonAutomatableParameter : public HidFieldExchange,
                                   public KrParamsManager::NonAutomatableParamListener,
                                   public juce::AsyncUpdater,
                                   public juce::Timer
{
public:
    using IntToVar = std::function<juce::var (int)>;
    using VarToInt = std::function<int (const juce::var&)>;
    using UpdateFrame = std::function<void (char*, int)>;

    HidNonAutomatableParameter (KrParamsManager* params, int index,
                                IntToVar intToVar, VarToInt varToInt, UpdateFrame updateFrame);
    ~HidNonAutomatableParameter() override;

    void nonAutomatableParamValueChanged (int index, juce::var v) override;

    bool shouldUpdate (char* frame);
    void checkAndSendHidChanges (int hw);

    void handleAsyncUpdate() override;
    void timerCallback() override;

    /** Message thread, when a manual kr::clock has moved on: a running repeat timer checks its
        deadline now. */
    void checkDeadlines();

    KrParamsManager* const params;
    const int index;

    juce::var value { -1.0 };

    /** The batch that delivers this object's values from the unit, or nullptr: then it posts a
        message of its own for each. Set by the batch before the HID thread reads any frame. */
    HidDeliveryBatch* batch = nullptr;
    /** HID thread sets, the batch's delivery clears: a value from the unit awaits delivery. */
    std::atomic<bool> batchDeliveryDue { false };

    std::function<float (int)> hidIntToFloat;
    std::function<int (float)> hidFloatToInt;
    UpdateFrame updateFrame;

private:
    JUCE_DECLARE_NON_COPYABLE (HidNonAutomatableParameter)
};

//==============================================================================
/** Delivers the unit's values of several non-automatable link objects with one message. A unit
    reports its meter readings together, every few tens of milliseconds; a message for each
    reading would cost the message thread a wake-up and two system calls per reading.

    Each delivery takes the values that changed since the last one, in the order the objects
    were added: an object added last (a meter frame number) reaches the registry after the
    others. The owner adds the objects on the message thread before the HID thread reads any
    frame, and cancels the delivery before it destroys them. */
class HidDeliveryBatch : private juce::AsyncUpdater
{
public:
    HidDeliveryBatch() = default;
    ~HidDeliveryBatch() override;

    /** Message thread, before any frame is read: link's values from the unit go through this batch. */
    void add (HidNonAutomatableParameter& link);

    /** HID thread: link has a new value from the unit. */
    void noteChanged (HidNonAutomatableParameter& link);

    /** Message thread: a delivery still to come is dropped. */
    void cancel() { cancelPendingUpdate(); }

private:
    void handleAsyncUpdate() override;

    std::vector<HidNonAutomatableParameter*> members;

    JUCE_DECLARE_NON_COPYABLE (HidDeliveryBatch)
};

//==============================================================================
/** Hands one non-automatable value ("IS CONNECTED") from any thread to the registry on the
    message thread. The value is a var, which is not safe to write and read at once, so it is
    guarded by a spin flag held only for the copy. */
class ThreadBarierNonAutomatableParameter : private juce::AsyncUpdater
{
public:
    ThreadBarierNonAutomatableParameter (KrParamsManager* params, int index);
    ~ThreadBarierNonAutomatableParameter() override;

    /** Any thread: v is delivered on the message thread, unless a later store replaces it first. */
    void storeValue (juce::var v);

    KrParamsManager* const params;
    const int index;

private:
    void handleAsyncUpdate() override;
    void acquire() noexcept;
    void release() noexcept;

    std::atomic<bool> busy { false };
    juce::var pending;

    JUCE_DECLARE_NON_COPYABLE (ThreadBarierNonAutomatableParameter)
};
