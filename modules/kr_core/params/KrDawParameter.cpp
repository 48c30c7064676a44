KrDawParameter::KrDawParameter (KrParamsManager& ownerToUse, int indexToUse, const juce::String& nameToUse,
                                juce::NormalisableRange<double> rangeToUse, float defaultValueToUse)
    : juce::AudioProcessorParameterWithID (juce::ParameterID { nameToUse + juce::String (indexToUse), 1 }, nameToUse),
      owner (ownerToUse),
      index (indexToUse),
      range (rangeToUse),
      value (0.0f),
      defaultValue ((float) range.convertTo0to1 (range.snapToLegalValue ((double) defaultValueToUse)))
{
    value.store (defaultValue);
}

KrDawParameter::~KrDawParameter()
{
    cancelPendingUpdate();
}

float KrDawParameter::getValue() const { return value.load(); }
float KrDawParameter::getDefaultValue() const { return defaultValue; }
juce::String KrDawParameter::getName (int) const { return name; }
juce::String KrDawParameter::getLabel() const { return label; }
bool KrDawParameter::isMetaParameter() const { return meta; }
KrDawParameter::Category KrDawParameter::getCategory() const { return category; }

void KrDawParameter::setValue (float newValue)
{
    // A write while a change of this parameter still waits to reach the host was made before
    // the host heard of that change, so the queued change stands. Ardour, for one, plays a Touch
    // lane back into the plug-in until the queued begin reaches it in the next block; taking that
    // write would undo the move on the unit and record the lane's old value.
    if (auto* queue = owner.hostNotifications; queue != nullptr && queue->hasQueued (index))
        return;

    // Real-time safe: one exchange and, for a new value, the updater's flag and a post of its
    // preallocated message.
    if (value.exchange (newValue) != newValue)
    {
        const auto order = owner.nextHostWriteOrder();

        if (! hasUndeliveredHostValue())
            firstUndeliveredWrite.store (order);

        hostWrites.fetch_add (1);
        triggerAsyncUpdate();
    }
}

void KrDawParameter::storeLoadedValue (float newValue) noexcept
{
    value.store (toNormalised ((double) newValue));
}

juce::String KrDawParameter::getText (float normalisedValue, int) const
{
    return textFunction != nullptr ? textFunction (normalisedValue) : juce::String();
}

float KrDawParameter::parseValueText (const juce::String& text)
{
    auto t = text.trimStart();

    while (t.startsWithChar ('+'))
        t = t.substring (1).trimStart();

    t = t.initialSectionContainingOnly ("0123456789.,-").replaceCharacter (',', '.');
    return kr::clampUnit (t.getFloatValue());
}

float KrDawParameter::getValueForText (const juce::String& text) const
{
    return toNormalised ((double) parseValueText (text));
}

float KrDawParameter::toNormalised (double plain) const
{
    if (std::isnan (plain))
        return 0.0f;

    return kr::clampUnit ((float) range.convertTo0to1 (juce::jlimit (range.start, range.end, plain)));
}

void KrDawParameter::handleAsyncUpdate()
{
    // Counted as delivered only once the registry holds it, so a state save in between still
    // finds the value here.
    const auto writes = hostWrites.load();
    owner.setParamValue (this, index, (float) range.convertFrom0to1 ((double) kr::clampUnit (value.load())));
    hostWritesDelivered.store (writes);
}

void KrDawParameter::paramValueChanged (int, float newValue)
{
    const auto n = toNormalised ((double) newValue);
    value.store (n);

    if (auto* queue = owner.hostNotifications)
    {
        queue->pushValue (index, n);
        return;
    }

    // setValueNotifyingHost calls setValue (n) first; value already holds n, so nothing is
    // posted back to the registry.
    setValueNotifyingHost (n);
}

void KrDawParameter::paramGestureChanged (int, bool starting)
{
    if (auto* queue = owner.hostNotifications)
        queue->pushGesture (index, starting);
    else if (starting)
        beginChangeGesture();
    else
        endChangeGesture();
}
