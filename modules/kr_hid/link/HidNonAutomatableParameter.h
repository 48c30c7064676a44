#pragma once

class HidDeliveryBatch;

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
