HidAutomatableParameter::HidAutomatableParameter (KrParamsManager* paramsToUse, int indexToUse,
                                                  IntToFloat intToFloat, FloatToInt floatToInt, UpdateFrame writer)
    : params (paramsToUse),
      index (indexToUse),
      hidIntToFloat (std::move (intToFloat)),
      hidFloatToInt (std::move (floatToInt)),
      updateFrame (std::move (writer))
{
    jassert (hidIntToFloat && hidFloatToInt && updateFrame);

    // The multi-timer makes each timer's callback object on first use: make both now, so the
    // HID thread only ever restarts them and allocates nothing.
    for (auto id : { gestureTimer, repeatTimer })
    {
        startTimer (id, repeatIntervalMs);
        stopTimer (id);
    }
}

HidAutomatableParameter::~HidAutomatableParameter()
{
    cancelPendingUpdate();
    stopTimer (gestureTimer);
    stopTimer (repeatTimer);

    // A gesture opened for the unit's changes is closed, so the host is never left inside one.
    if (gestureActive && params != nullptr)
    {
        gestureActive = false;
        params->endParamGesture (this, index);
    }

    if (params != nullptr)
        params->removeParamListener (this, index);
}

void HidAutomatableParameter::paramInit (float v)
{
    queue (hidFloatToInt (v));
}

void HidAutomatableParameter::paramValueChanged (int, float v)
{
    // NaN never compares equal, so it counts as a change.
    if (v == value)
        return;

    value = v;
    queue (hidFloatToInt (v));
}

bool HidAutomatableParameter::shouldUpdate (char* frame)
{
    int v = -1;

    if (! takePending (v))
        return false;

    updateFrame (frame, v);
    startTimer (repeatTimer, repeatIntervalMs);
    return true;
}

void HidAutomatableParameter::checkAndSendHidChanges (int hw)
{
    switch (see (hw))
    {
        case Seen::changedOnUnit: triggerAsyncUpdate(); break;
        case Seen::confirmed: stopTimer (repeatTimer); break;
        case Seen::nothing: break;
    }
}

int HidAutomatableParameter::gestureIntervalFor (juce::int64 elapsedMs) noexcept
{
    // Clamped before it is tripled, so that no gap, however long, overflows or is narrowed.
    const auto gap = juce::jlimit ((juce::int64) 0, (juce::int64) maxGestureIntervalMs, elapsedMs);
    return (int) juce::jlimit ((juce::int64) minGestureIntervalMs, (juce::int64) maxGestureIntervalMs, gap * 3);
}

void HidAutomatableParameter::handleAsyncUpdate()
{
    stopTimer (gestureTimer);
    const auto now = kr::clock::nowMs();
    int interval = firstGestureIntervalMs;

    if (! gestureActive)
    {
        gestureActive = true;
        params->beginParamGesture (this, index);
    }
    else
    {
        interval = gestureIntervalFor (now - lastUpdateMs);
    }

    lastUpdateMs = now;
    gestureEndMs = now + interval;
    startTimer (gestureTimer, interval);

    value = hidIntToFloat (receivedHwValue.load());
    params->setParamValue (this, index, value);
}

void HidAutomatableParameter::timerCallback (int timerId)
{
    if (timerId == gestureTimer)
    {
        const auto now = kr::clock::nowMs();

        // JUCE's timer thread counts time it already slept against a timer started anew, so a
        // gesture timer may fire up to a tick early: the end waits for its deadline.
        if (gestureActive && now < gestureEndMs)
        {
            startTimer (gestureTimer, kr::clock::msUntil (gestureEndMs, now));
            return;
        }

        stopTimer (gestureTimer);

        if (gestureActive)
        {
            gestureActive = false;
            params->endParamGesture (this, index);
        }

        return;
    }

    if (timerId == repeatTimer)
    {
        const auto step = repeatStep();

        if (step.keepRunning)
            startTimer (repeatTimer, step.waitMs);
        else
            stopTimer (repeatTimer);
    }
}

void HidAutomatableParameter::checkDeadlines()
{
    // A timer call before its deadline only waits on, so calling it early changes nothing.
    for (auto id : { gestureTimer, repeatTimer })
        if (isTimerRunning (id))
            timerCallback (id);
}
