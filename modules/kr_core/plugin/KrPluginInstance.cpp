KrPluginInstance::KrPluginInstance (std::unique_ptr<KrParamsManager> registry, const BusesProperties& buses)
    : juce::AudioProcessor (buses), params (std::move (registry))
{
    params->processor = this;

    for (int i = 0; i < params->getNumAutomatableParams(); ++i)
        if (auto* p = params->getAutomatableParam (i).dawParameter)
            addParameter (p);

    hostNotifications = std::make_unique<KrHostNotificationQueue> (params->getNumAutomatableParams(),
                                                                   static_cast<KrHostNotificationQueue::Sink&> (*this));
    params->hostNotifications = hostNotifications.get();
}

KrPluginInstance::~KrPluginInstance()
{
    deleteParamsManager();
}

bool KrPluginInstance::hostWantsNotificationsFromTheAudioThread (const juce::String& vendor, const juce::String& product,
                                                                 const juce::String& programFileName)
{
    // Ardour answers its vendor string with a constant and its product string with the
    // program name it was built with ("Ardour", "Mixbus", "Mixbus32C", "LiveTrax"...).
    if (vendor.trim().equalsIgnoreCase ("Linux Audio Systems"))
        return true;

    for (auto* name : { "ardour", "mixbus", "livetrax" })
        if (product.containsIgnoreCase (name) || programFileName.containsIgnoreCase (name))
            return true;

    return false;
}

void KrPluginInstance::handleVstHostCallbackAvailable (std::function<VstHostCallbackType>&& callback)
{
    // Older Ardour versions fill the string and answer 0: the text counts, not the answer.
    const auto ask = [&callback] (juce::int32 opcode) {
        char text[256] = {};
        callback (opcode, 0, 0, text, 0.0f);
        text[sizeof (text) - 1] = 0;
        return juce::String::fromUTF8 (text);
    };

    constexpr juce::int32 getVendorString = 32, getProductString = 33;   // audioMasterGet...
    const auto program = juce::File::getSpecialLocation (juce::File::hostApplicationPath).getFileName();

    if (hostNotifications != nullptr && hostWantsNotificationsFromTheAudioThread (ask (getVendorString), ask (getProductString), program))
        hostNotifications->setDelivery (KrHostNotificationQueue::Delivery::audioThread);
}

const juce::String KrPluginInstance::getName() const
{
    return "KR Olvex";
}

void KrPluginInstance::deleteParamsManager()
{
    if (params == nullptr)
        return;

    // What is still queued (an end above all) reaches the host now where the message thread
    // tells it. Where only the audio thread may tell the host, what it has not told by now is
    // dropped with the instance: the host is told nothing from any other thread, and its
    // controls for this instance go with it.
    if (hostNotifications != nullptr)
        hostNotifications->deliverFromMessageThread();

    // A host update still queued must not reach a registry that is gone.
    for (int i = 0; i < params->getNumAutomatableParams(); ++i)
        if (auto* p = params->getAutomatableParam (i).dawParameter)
            p->cancelPendingUpdate();

    params->hostNotifications = nullptr;
    params.reset();
    hostNotifications.reset();
}

void KrPluginInstance::prepareToPlay (double sampleRate, int)
{
    if (hostNotifications != nullptr)
    {
        hostNotifications->setSampleRate (sampleRate);
        hostNotifications->setProcessing (true);
    }
}

void KrPluginInstance::releaseResources()
{
    // Suspended: the host calls the audio callback no more. Where the audio thread tells the
    // host, what comes meanwhile is held until it processes again.
    if (hostNotifications != nullptr)
        hostNotifications->setProcessing (false);
}

void KrPluginInstance::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (hostNotifications != nullptr)
        hostNotifications->audioBlockStarted (buffer.getNumSamples());
}

void KrPluginInstance::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Bypassed by the host (effSetBypass): still inside its audio callback, so the host is told
    // here as in any other block.
    if (hostNotifications != nullptr)
        hostNotifications->audioBlockStarted (buffer.getNumSamples());

    juce::AudioProcessor::processBlockBypassed (buffer, midi);
}

void KrPluginInstance::hostValueChanged (int index, float value)
{
    // The value is stored already (getValue shows it): only the host is told.
    if (auto* p = params->getAutomatableParam (index).dawParameter)
        p->sendValueChangedMessageToListeners (value);
}

void KrPluginInstance::hostGestureChanged (int index, bool starting)
{
    if (auto* p = params->getAutomatableParam (index).dawParameter)
    {
        if (starting)
            p->beginChangeGesture();
        else
            p->endChangeGesture();
    }
}

bool KrPluginInstance::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainInputChannelSet() == juce::AudioChannelSet::stereo()
        && layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}
