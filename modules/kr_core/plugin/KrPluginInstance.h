#pragma once

/** The framework's audio processor: owns the parameter registry, hands its host parameters to
    the host, leaves the audio untouched and answers the host's questions about name, MIDI,
    tail and programs. It owns the queue of what the host parameters tell the host: told from
    the message thread, or at the start of each audio block in hosts that need it there. */
class KrPluginInstance : public juce::AudioProcessor,
                         public juce::VSTCallbackHandler,
                         private KrHostNotificationQueue::Sink
{
public:
    /** Whether a host wants begin, automate and end from inside its audio callback: Ardour and
        the hosts built on it (Mixbus, LiveTrax), known by the vendor string all of them answer,
        the product name they are built with, or the program's file name. */
    static bool hostWantsNotificationsFromTheAudioThread (const juce::String& vendor, const juce::String& product,
                                                          const juce::String& programFileName);

    /** The VST 2 client's hand-over of the host callback, right after construction: the host
        is asked who it is, and the queue's delivery chosen. */
    void handleVstHostCallbackAvailable (std::function<VstHostCallbackType>&& callback) override;
    juce::pointer_sized_int handleVstManufacturerSpecific (juce::int32, juce::pointer_sized_int, void*, float) override { return 0; }

    KrPluginInstance (std::unique_ptr<KrParamsManager> registry, const BusesProperties& buses);
    ~KrPluginInstance() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int) override;
    void releaseResources() override;

    /** Leaves the audio alone; tells the host what is queued for it. */
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    /** Passes the audio through as the framework does; tells the host what is queued for it. */
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return true; }
    bool isMidiEffect() const override { return false; }

    /** Exactly the buses the instance was built with: the host gets 2 in and 2 out, not the
        largest layout the client could negotiate. */
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    KrParamsManager& getParamsManager() noexcept { return *params; }
    KrHostNotificationQueue& getHostNotifications() noexcept { return *hostNotifications; }

protected:
    /** Deletes the registry early; the derived destructor calls it so that the registry goes
        before the host parameters, which the base class deletes last. */
    void deleteParamsManager();

private:
    void hostValueChanged (int index, float value) override;
    void hostGestureChanged (int index, bool starting) override;

    std::unique_ptr<KrParamsManager> params;
    std::unique_ptr<KrHostNotificationQueue> hostNotifications;

    JUCE_DECLARE_NON_COPYABLE (KrPluginInstance)
};
