/*
 * Carries one non-automatable value between the registry and a unit. Registry changes are encoded
 * and queued; the HID thread writes them into a frame and starts the repeat timer. Main frames
 * either confirm the sent value, which stops the timer, or report a change on the unit. That
 * change is delivered on the message thread, through the batch or a message of its own, and is set
 * in the registry as a double.
 */
namespace
{
/** A var keeps its kind: 1 and 1.0 differ here, though the framework's comparison calls them equal. */
bool sameKindAndEqual (const juce::var& a, const juce::var& b)
{
    return a.isVoid() == b.isVoid() && a.isUndefined() == b.isUndefined()
        && a.isBool() == b.isBool() && a.isInt() == b.isInt() && a.isInt64() == b.isInt64()
        && a.isDouble() == b.isDouble() && a.isString() == b.isString()
        && a.isObject() == b.isObject() && a.isArray() == b.isArray()
        && a.isBinaryData() == b.isBinaryData() && a.isMethod() == b.isMethod()
        && a == b;
}
}

HidNonAutomatableParameter::HidNonAutomatableParameter (KrParamsManager* paramsToUse, int indexToUse,
                                                        IntToVar intToVar, VarToInt varToInt, UpdateFrame writer)
    : params (paramsToUse),
      index (indexToUse),
      updateFrame (std::move (writer))
{
    jassert (intToVar && varToInt && updateFrame);

    // Both codecs pass through a float, so a var of int 3 from the unit becomes 3.0f and finally
    // the double 3.0.
    hidIntToFloat = [codec = std::move (intToVar)] (int n) { return (float) (double) codec (n); };
    hidFloatToInt = [codec = std::move (varToInt)] (float f) { return codec (juce::var ((double) f)); };

    // The first answered main frame sends the registry's current value, or the encoding of -1 when
    // the index is not non-automatable.
    if (params != nullptr && params->isNonAutomatableIndex (index))
        queue (hidFloatToInt ((float) (double) params->getNonAutomatableParamValue (index)));
    else
        queue (hidFloatToInt (-1.0f));

    if (params != nullptr)
        params->addNonAutomatableParamListener (this, index, KrParamsManager::registerOnly);
}

HidNonAutomatableParameter::~HidNonAutomatableParameter()
{
    if (params != nullptr)
        params->removeNonAutomatableParamListener (this, index);

    cancelPendingUpdate();
    stopTimer();
}

void HidNonAutomatableParameter::nonAutomatableParamValueChanged (int, juce::var v)
{
    // A value delivered from the unit is stored as a double, so an echo of 1.0 is ignored, while
    // an int 1 differs in kind and is queued.
    if (sameKindAndEqual (v, value))
        return;

    value = v;
    queue (hidFloatToInt ((float) (double) v));
}

bool HidNonAutomatableParameter::shouldUpdate (char* frame)
{
    int v = -1;

    if (! takePending (v))
        return false;

    updateFrame (frame, v);
    startTimer (repeatIntervalMs);
    return true;
}

void HidNonAutomatableParameter::checkAndSendHidChanges (int hw)
{
    switch (see (hw))
    {
        case Seen::changedOnUnit:
            if (batch != nullptr)
                batch->noteChanged (*this);
            else
                triggerAsyncUpdate();
            break;

        case Seen::confirmed: stopTimer(); break;
        case Seen::nothing: break;
    }
}

void HidNonAutomatableParameter::handleAsyncUpdate()
{
    const float f = hidIntToFloat (receivedHwValue.load());
    // value is updated first, so a callback carrying this same double is ignored by the check
    // above.
    value = juce::var ((double) f);
    params->setNonAutomatableParamValue (this, index, value);
}

void HidNonAutomatableParameter::timerCallback()
{
    const auto step = repeatStep();

    if (step.keepRunning)
        startTimer (step.waitMs);
    else
        stopTimer();
}

void HidNonAutomatableParameter::checkDeadlines()
{
    // Calling this early is harmless, since repeatStep only waits on until the deadline.
    if (isTimerRunning())
        timerCallback();
}
