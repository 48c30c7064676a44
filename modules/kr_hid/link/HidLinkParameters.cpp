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

//==============================================================================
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

//==============================================================================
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
    const auto tripled = (juce::int64) (juce::int32) elapsedMs * 3;
    return (int) juce::jlimit ((juce::int64) minGestureIntervalMs, (juce::int64) maxGestureIntervalMs, tripled);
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

//==============================================================================
HidNonAutomatableParameter::HidNonAutomatableParameter (KrParamsManager* paramsToUse, int indexToUse,
                                                        IntToVar intToVar, VarToInt varToInt, UpdateFrame writer)
    : params (paramsToUse),
      index (indexToUse),
      updateFrame (std::move (writer))
{
    jassert (intToVar && varToInt && updateFrame);

    hidIntToFloat = [codec = std::move (intToVar)] (int n) { return (float) (double) codec (n); };
    hidFloatToInt = [codec = std::move (varToInt)] (float f) { return codec (juce::var ((double) f)); };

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
    if (isTimerRunning())
        timerCallback();
}

//==============================================================================
HidDeliveryBatch::~HidDeliveryBatch()
{
    cancelPendingUpdate();
}

void HidDeliveryBatch::add (HidNonAutomatableParameter& link)
{
    jassert (link.batch == nullptr);
    link.batch = this;
    members.push_back (&link);
}

void HidDeliveryBatch::noteChanged (HidNonAutomatableParameter& link)
{
    // The flag is set before the message is asked for: a delivery that has already looked at
    // this object leaves a new message to come, since the updater clears its own flag first.
    link.batchDeliveryDue.store (true, std::memory_order_release);
    triggerAsyncUpdate();
}

void HidDeliveryBatch::handleAsyncUpdate()
{
    for (auto* link : members)
        if (link->batchDeliveryDue.exchange (false, std::memory_order_acq_rel))
            link->handleAsyncUpdate();
}

//==============================================================================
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

    if (! (copy == params->getNonAutomatableParamValue (index)))
        params->setNonAutomatableParamValue (nullptr, index, copy);
}
