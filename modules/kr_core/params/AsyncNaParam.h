#pragma once

/** Sets one non-automatable value, with no source, on the message thread.

    The value is held as a plain atomic bool, the only kind that crosses threads here (the link
    clears "IS CONNECTED" from the HID thread); a var is not safe to write and read at once. */
class AsyncNaParam : public juce::AsyncUpdater
{
public:
    AsyncNaParam (KrParamsManager* paramsToUse, int indexToUse) : params (paramsToUse), index (indexToUse) {}
    ~AsyncNaParam() override { cancelPendingUpdate(); }

    /** Any thread. */
    void setAndTrigger (bool newValue)
    {
        value.store (newValue);
        triggerAsyncUpdate();
    }

    void handleAsyncUpdate() override
    {
        if (params != nullptr)
            params->setNonAutomatableParamValue (nullptr, index, juce::var (value.load()));
    }

private:
    KrParamsManager* params;
    const int index;
    std::atomic<bool> value { false };
};
