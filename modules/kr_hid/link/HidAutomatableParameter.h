#pragma once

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
