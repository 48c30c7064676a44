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

const juce::String KrPluginInstance::getName() const
{
    return "KR Olvex";
}

void KrPluginInstance::deleteParamsManager()
{
    if (params == nullptr)
        return;

    // Closed soon after a suspend: what is still queued (an end above all) reaches the host now,
    // as the host cannot be processing. While it may be, the message thread must not tell it.
    if (hostNotifications != nullptr)
        hostNotifications->deliverIfAudioStalled();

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
    // Suspended: the host calls the audio callback no more, so the message thread tells it.
    if (hostNotifications != nullptr)
        hostNotifications->setProcessing (false);
}

void KrPluginInstance::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (hostNotifications != nullptr)
        hostNotifications->audioBlockStarted (buffer.getNumSamples());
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
