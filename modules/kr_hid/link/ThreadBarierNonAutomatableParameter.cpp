// Passes a var from any thread to the registry on the message thread. storeValue copies it under
// the busy spin flag and asks for an async update; handleAsyncUpdate copies it out under the same
// flag and writes it only when the index is still non-automatable and the value differs.
ThreadBarierNonAutomatableParameter::ThreadBarierNonAutomatableParameter (KrParamsManager* paramsToUse, int indexToUse)
    : params (paramsToUse), index (indexToUse)
{
}

ThreadBarierNonAutomatableParameter::~ThreadBarierNonAutomatableParameter()
{
    cancelPendingUpdate();
}

void ThreadBarierNonAutomatableParameter::acquire() noexcept
{
    bool expected = false;

    while (! busy.compare_exchange_weak (expected, true, std::memory_order_acquire))
        expected = false;
}

void ThreadBarierNonAutomatableParameter::release() noexcept
{
    busy.store (false, std::memory_order_release);
}

void ThreadBarierNonAutomatableParameter::storeValue (juce::var v)
{
    // Cancelling first means a burst of stores yields one delivery, and it carries the last value.
    cancelPendingUpdate();
    acquire();
    pending = std::move (v);
    release();
    triggerAsyncUpdate();
}

void ThreadBarierNonAutomatableParameter::handleAsyncUpdate()
{
    acquire();
    const juce::var copy (pending);
    release();

    if (params == nullptr || ! params->isNonAutomatableIndex (index))
        return;

    // An equal value is not written again.
    if (! (copy == params->getNonAutomatableParamValue (index)))
        params->setNonAutomatableParamValue (nullptr, index, copy);
}
