#include "PluginInstance.h"
#include "hardware/HidManager.h"
#include "editor/PluginEditor.h"

std::unique_ptr<KrParamsManager> OlvexPluginInstance::createParamsManager (OlvexPluginInstance& instance)
{
    auto registry = std::make_unique<OlvexParamsManager> (instance);

    for (int i = 0; i < ParamData::numAutomatableParams; ++i)
    {
        const auto defaultValue = ParamData::paramDefault[i];
        const juce::NormalisableRange<double> range (0.0, 1.0);

        std::unique_ptr<KrDawParameter> param;

        if (i == ParamData::snapshots)
            param = std::make_unique<SnapshotParameter> (*registry, i, ParamData::paramName[i], range, defaultValue);
        else
            param = std::make_unique<KrDawParameter> (*registry, i, ParamData::paramName[i], range, defaultValue);

        param->textFunction = OlvexParamsManager::getFloatToTextFunction (i);

        // The processor takes ownership when KrPluginInstance hands the parameters over.
        registry->appendAutomatableParam (param.release(), defaultValue);
        registry->setDefaultInSnapshotsAndUndo (i, defaultValue);
        registry->addParamListener (&registry->undoManager, i, KrParamsManager::registerOnly);
    }

    for (int i = 0; i < ParamData::numNonAutomatableParams; ++i)
        registry->appendNonAutomatableParam (ParamData::naParamInitialValue (i));

    registry->setColorsEnableOfAllSnapshots (registry->getNonAutomatableParamValue (ParamData::colorsEnable));

    return registry;
}

OlvexPluginInstance::OlvexPluginInstance()
    : KrPluginInstance (createParamsManager (*this),
                        BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                         .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      olvexParams (static_cast<OlvexParamsManager&> (getParamsManager())),
      isConnectedUpdater (&getParamsManager(), ParamData::isConnected)
{
    choosePresetFile = [this] (const juce::String& title, int flags, std::function<void (const juce::File&)> onChosen)
    {
        launchSystemFileChooser (title, flags, std::move (onChosen));
    };

    hidManager = OlvexHidManager::addUser();
    addCommandListener (&olvexParams);
    startTimer (connectTimerMs);
}

OlvexPluginInstance::~OlvexPluginInstance()
{
    stopTimer();
    OlvexHidManager::releaseUser (hidManager);
    hidManager = nullptr;
    removeCommandListener (&olvexParams);
    fileChooser.reset();
    isConnectedUpdater.cancelPendingUpdate();
    deleteParamsManager();
}

juce::AudioProcessorEditor* OlvexPluginInstance::createEditor()
{
    return new OlvexAudioProcessorEditor (*this, olvexParams);
}

void OlvexPluginInstance::getCurrentProgramStateInformation (juce::MemoryBlock& destData)
{
    getStateInformation (destData);
}

void OlvexPluginInstance::setCurrentProgramStateInformation (const void* data, int sizeInBytes)
{
    setStateInformation (data, sizeInBytes);
}

void OlvexPluginInstance::timerCallback() {}

void OlvexPluginInstance::beginLinkLoad() {}
void OlvexPluginInstance::endLinkLoad() {}
void OlvexPluginInstance::recallHardwareSettings() {}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new OlvexPluginInstance();
}
