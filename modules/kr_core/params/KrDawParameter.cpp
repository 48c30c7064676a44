KrDawParameter::KrDawParameter (KrParamsManager& ownerToUse, int indexToUse, const juce::String& nameToUse,
                                juce::NormalisableRange<double> rangeToUse, float defaultValueToUse)
    : juce::AudioProcessorParameterWithID (juce::ParameterID { nameToUse + juce::String (indexToUse), 1 }, nameToUse),
      owner (ownerToUse),
      index (indexToUse),
      range (rangeToUse),
      defaultValue ((float) range.convertTo0to1 (range.snapToLegalValue ((double) defaultValueToUse)))
{
    storeChange (defaultValue);
}

KrDawParameter::~KrDawParameter()
{
    cancelPendingUpdate();
}

float KrDawParameter::getValue() const { return valueOf (state.load()); }
float KrDawParameter::getDefaultValue() const { return defaultValue; }
juce::String KrDawParameter::getName (int) const { return name; }
juce::String KrDawParameter::getLabel() const { return label; }
bool KrDawParameter::isMetaParameter() const { return meta; }
KrDawParameter::Category KrDawParameter::getCategory() const { return category; }

float KrDawParameter::valueOf (std::uint64_t s) noexcept
{
    const auto bits = (std::uint32_t) (s & valueBits);
    float v;
    std::memcpy (&v, &bits, sizeof (v));
    return v;
}

std::uint64_t KrDawParameter::nextState (std::uint64_t s, float newValue) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &newValue, sizeof (bits));
    return (((s >> 32) + 1) << 32) | bits;
}

void KrDawParameter::storeChange (float newValue) noexcept
{
    auto current = state.load();

    while (! state.compare_exchange_weak (current, nextState (current, newValue)))
    {
    }
}

void KrDawParameter::setValue (float newValue)
{
    // A write while a change of this parameter still waits to reach the host was made before
    // the host heard of that change, so the queued change stands. Ardour, for one, plays a Touch
    // lane back into the plug-in until the queued begin reaches it in the next block; taking that
    // write would undo the move on the unit and record the lane's old value. A change counts as
    // queued from before it is stored, and the compare-exchange fails if one is stored after the
    // check: a write can never replace a change the host is about to hear.
    auto* queue = owner.hostNotifications;
    auto current = state.load();

    for (;;)
    {
        if (queue != nullptr && queue->hasQueued (index))
            return;

        if (valueOf (current) == newValue)
            return;

        // Real-time safe: no allocation or lock here, nor in the post below.
        std::uint32_t bits;
        std::memcpy (&bits, &newValue, sizeof (bits));

        if (state.compare_exchange_weak (current, (current & ~valueBits) | bits))
            break;
    }

    // The update that will take this value is posted now unless one posted earlier has not
    // started yet: the value takes its turn among the host's writes from then.
    const auto order = owner.nextHostWriteOrder();

    if (hostWrites.load() == hostWritesTaken.load())
        firstUndeliveredWrite.store (order);

    hostWrites.fetch_add (1);
    triggerAsyncUpdate();
}

void KrDawParameter::storeLoadedValue (float newValue) noexcept
{
    storeChange (toNormalised ((double) newValue));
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
    hostWritesTaken.store (writes);
    owner.setParamValue (this, index, (float) range.convertFrom0to1 ((double) kr::clampUnit (getValue())));
    hostWritesDelivered.store (writes);
}

void KrDawParameter::paramValueChanged (int, float newValue)
{
    const auto n = toNormalised ((double) newValue);

    if (auto* queue = owner.hostNotifications)
    {
        // Counted as queued before it is stored, so no host write slips in between; the
        // delivery takes the count away before the host hears it.
        queue->reserveValue (index);
        storeChange (n);
        queue->pushReservedValue (index, n);
        return;
    }

    storeChange (n);

    // setValueNotifyingHost calls setValue (n) first; the value already is n, so nothing is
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
