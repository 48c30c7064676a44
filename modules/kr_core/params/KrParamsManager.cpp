// Keeps one heap-allocated record per parameter, reached by index, each with its current value and
// its own listener list, and passes changes on to those listeners. Indices follow append order,
// and every entry point silently ignores an out-of-range index. Automatable changes go to every
// listener, the source included, and leave dropping the source to the listener's base method;
// non-automatable changes skip the source here. Gestures are counted per parameter, and loaded
// values reach no listener.
KrParamsManager::AutomatableParameter::AutomatableParameter (KrDawParameter* param, KrParamsManager& ownerToUse,
                                                             int indexToUse, float initialValue)
    : dawParameter (param), owner (ownerToUse), index (indexToUse), value (initialValue)
{
    if (dawParameter != nullptr)
        listeners.push_back (dawParameter);
}

KrParamsManager::KrParamsManager() = default;

KrParamsManager::~KrParamsManager()
{
    // Last to first, without calling anyone: listeners have removed themselves already.
    while (! nonAutomatableParams.empty())
        nonAutomatableParams.pop_back();

    while (! automatableParams.empty())
        automatableParams.pop_back();
}

KrParamsManager::AutomatableParameter& KrParamsManager::appendAutomatableParam (KrDawParameter* param, float initialValue)
{
    // The index is the count before this push, so records get 0, 1, 2 in append order; the
    // unique_ptr keeps the returned reference valid as the vector grows.
    automatableParams.push_back (std::make_unique<AutomatableParameter> (param, *this, getNumAutomatableParams(), initialValue));
    return *automatableParams.back();
}

void KrParamsManager::appendNonAutomatableParam (juce::var initialValue)
{
    nonAutomatableParams.push_back (std::make_unique<NonAutomatableParamData> (std::move (initialValue)));
}

void KrParamsManager::setParamValue (AutomatableParamListener* source, int index, float value)
{
    if (! isAutomatableIndex (index))
        return;

    auto& record = *automatableParams[(size_t) index];
    // Stored before any listener runs, so a listener that reads getParamValue already sees the new
    // value.
    record.value.store (value);

    // The size is read again after each call: a listener added during the walk is called too,
    // and each one gets the value as it stands at its turn.
    for (size_t i = 0; i < record.listeners.size(); ++i)
        record.listeners[i]->paramValueChanged (source, index, record.value.load());
}

void KrParamsManager::storeLoadedParamValue (int index, float value) noexcept
{
    if (! isAutomatableIndex (index))
        return;

    auto& record = *automatableParams[(size_t) index];
    record.value.store (value);

    // Only the host-side parameter hears of it; registry listeners get no call.
    if (record.dawParameter != nullptr)
        record.dawParameter->storeLoadedValue (value);
}

void KrParamsManager::beginParamGesture (AutomatableParamListener* source, int index)
{
    if (! isAutomatableIndex (index))
        return;

    auto& record = *automatableParams[(size_t) index];

    // Nested gestures: two begins take the count from 0 to 1 (listeners told), then from 1 to 2
    // (silent).
    if (record.gestureCount++ != 0)
        return;

    for (size_t i = 0; i < record.listeners.size(); ++i)
        record.listeners[i]->paramGestureChanged (source, index, true);
}

void KrParamsManager::endParamGesture (AutomatableParamListener* source, int index)
{
    if (! isAutomatableIndex (index))
        return;

    auto& record = *automatableParams[(size_t) index];

    // Following the begin example, ends take the count from 2 to 1 silently, then from 1 to 0 with
    // a notification.
    if (record.gestureCount-- != 1)
        return;

    for (size_t i = 0; i < record.listeners.size(); ++i)
        record.listeners[i]->paramGestureChanged (source, index, false);
}

void KrParamsManager::setNonAutomatableParamValue (NonAutomatableParamListener* source, int index, juce::var value)
{
    if (! isNonAutomatableIndex (index))
        return;

    auto& record = *nonAutomatableParams[(size_t) index];

    {
        // A state save may be copying the value on the host's thread.
        const std::lock_guard<std::mutex> sl (dataLock);
        record.value = std::move (value);
    }

    // Read without the lock, since only the message thread writes it. The source is skipped here,
    // not by the listener.
    for (size_t i = 0; i < record.listeners.size(); ++i)
        if (auto* listener = record.listeners[i]; listener != source)
            listener->nonAutomatableParamValueChanged (index, record.value);
}

namespace
{
template <typename Listener>
bool appendOnce (std::vector<Listener*>& list, Listener* listener)
{
    // A listener already present is not added again, so it is called once per change.
    if (std::find (list.begin(), list.end(), listener) != list.end())
        return false;

    list.push_back (listener);
    return true;
}

template <typename Listener>
void removeAll (std::vector<Listener*>& list, Listener* listener)
{
    // Every copy of the pointer is removed; an absent one leaves the list unchanged.
    list.erase (std::remove (list.begin(), list.end(), listener), list.end());
}
}

void KrParamsManager::addParamListener (AutomatableParamListener* listener, int index, ListenerInitState state)
{
    if (! isAutomatableIndex (index) || listener == nullptr)
        return;

    auto& record = *automatableParams[(size_t) index];
    appendOnce (record.listeners, listener);

    // The initial value carries a null source, so the listener's own source check never drops it.
    if (state == sendCurrentValue)
        listener->paramValueChanged (nullptr, index, record.value.load());
}

void KrParamsManager::addNonAutomatableParamListener (NonAutomatableParamListener* listener, int index, ListenerInitState state)
{
    if (! isNonAutomatableIndex (index) || listener == nullptr)
        return;

    auto& record = *nonAutomatableParams[(size_t) index];
    appendOnce (record.listeners, listener);

    if (state == sendCurrentValue)
        listener->nonAutomatableParamValueChanged (index, record.value);
}

void KrParamsManager::removeParamListener (AutomatableParamListener* listener, int index)
{
    if (isAutomatableIndex (index))
        removeAll (automatableParams[(size_t) index]->listeners, listener);
}

void KrParamsManager::removeNonAutomatableParamListener (NonAutomatableParamListener* listener, int index)
{
    if (isNonAutomatableIndex (index))
        removeAll (nonAutomatableParams[(size_t) index]->listeners, listener);
}
