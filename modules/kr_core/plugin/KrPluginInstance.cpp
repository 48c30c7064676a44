KrPluginInstance::KrPluginInstance (std::unique_ptr<KrParamsManager> registry, const BusesProperties& buses)
    : juce::AudioProcessor (buses), params (std::move (registry))
{
    params->processor = this;

    for (int i = 0; i < params->getNumAutomatableParams(); ++i)
        if (auto* p = params->getAutomatableParam (i).dawParameter)
            addParameter (p);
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

    // A host update still queued must not reach a registry that is gone.
    for (int i = 0; i < params->getNumAutomatableParams(); ++i)
        if (auto* p = params->getAutomatableParam (i).dawParameter)
            p->cancelPendingUpdate();

    params.reset();
}

bool KrPluginInstance::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainInputChannelSet() == juce::AudioChannelSet::stereo()
        && layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}
