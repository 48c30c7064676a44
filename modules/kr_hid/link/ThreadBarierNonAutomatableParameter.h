#pragma once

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
