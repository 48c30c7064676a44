#pragma once

/** One automatable parameter as the host sees it, and at the same time a listener of the
    registry record of the same index.

    Host to registry: setValue stores the value atomically on any thread (the audio thread
    included) and posts one asynchronous update; the registry changes on the message thread.
    Registry to host: a change or gesture from any other source is stored at once (getValue
    shows it) and queued for the host (KrHostNotificationQueue), which hears it from the audio
    thread. A host write made while something of this parameter is still queued is ignored: the
    host made it before it heard of the queued change.
*/
class KrDawParameter : public juce::AudioProcessorParameterWithID,
                       private juce::AsyncUpdater,
                       public KrParamsManager::AutomatableParamListener
{
public:
    using TextFunction = std::function<juce::String (float)>;

    KrDawParameter (KrParamsManager& owner, int index, const juce::String& name,
                    juce::NormalisableRange<double> range, float defaultValue);
    ~KrDawParameter() override;

    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    juce::String getName (int maximumStringLength) const override;
    juce::String getLabel() const override;
    juce::String getText (float normalisedValue, int maximumStringLength) const override;
    float getValueForText (const juce::String& text) const override;
    bool isMetaParameter() const override;
    Category getCategory() const override;

    using KrParamsManager::AutomatableParamListener::paramGestureChanged;
    using KrParamsManager::AutomatableParamListener::paramValueChanged;
    void paramValueChanged (int index, float value) override;
    void paramGestureChanged (int index, bool starting) override;

    /** Drops an update that was posted but has not run yet. */
    void cancelPendingUpdate() { juce::AsyncUpdater::cancelPendingUpdate(); }

    /** Any thread: true while a value the host set has not reached the registry yet (a state
        save then takes getValue for it). */
    bool hasUndeliveredHostValue() const noexcept { return hostWrites.load() != hostWritesDelivered.load(); }

    /** Where the undelivered value stands among the host's writes to all parameters: updates
        reach the registry in the order in which they were first posted. */
    std::uint64_t getUndeliveredHostWriteOrder() const noexcept { return firstUndeliveredWrite.load(); }

    /** Any thread: a loaded value, shown to the host at once and told to it later. */
    void storeLoadedValue (float newValue) noexcept;

    TextFunction textFunction;

    /** Parses a typed text into a normalised value (the number itself, clamped to 0..1). */
    static float parseValueText (const juce::String& text);

private:
    void handleAsyncUpdate() override;
    float toNormalised (double plain) const;

    /** The value's bits (low 32) and a count of changes from elsewhere than the host (high
        32): one word, so a host write can tell by one compare-exchange that no change came in
        between. */
    static constexpr std::uint64_t valueBits = 0xffffffffu;
    static float valueOf (std::uint64_t state) noexcept;
    static std::uint64_t nextState (std::uint64_t state, float newValue) noexcept;
    void storeChange (float newValue) noexcept;

    KrParamsManager& owner;
    const int index;
    const juce::NormalisableRange<double> range;
    std::atomic<std::uint64_t> state { 0 };
    std::atomic<std::uint32_t> hostWrites { 0 }, hostWritesTaken { 0 }, hostWritesDelivered { 0 };
    std::atomic<std::uint64_t> firstUndeliveredWrite { 0 };
    const float defaultValue;
    const Category category = genericParameter;
    const bool meta = false;

    JUCE_DECLARE_NON_COPYABLE (KrDawParameter)
};

/** The "SNAPSHOTS" parameter: changing it recalls a snapshot, which changes the others. */
class SnapshotParameter : public KrDawParameter
{
public:
    using KrDawParameter::KrDawParameter;
    bool isMetaParameter() const override { return true; }
};
