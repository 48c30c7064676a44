// The instance's saved state, preset files and the commands that end in its fallback.

#include "PluginInstance.h"
#include "StateChunk.h"

void OlvexPluginInstance::getStateInformation (juce::MemoryBlock& destData)
{
    // The host may call from any thread: the model is the message thread's.
    const KrMessageThreadLock lock;

    if (! lock.isLocked())
        return;

    destData = OlvexStateChunk::write (olvexParams);
}

void OlvexPluginInstance::setStateInformation (const void* data, int sizeInBytes)
{
    if (sizeInBytes > 0)
        loadChunk (data, (size_t) sizeInBytes);
}

bool OlvexPluginInstance::loadChunk (const void* data, size_t size)
{
    // Parsed, checked and clamped in full before anything changes: a chunk loads whole or not at all.
    const auto plan = OlvexStateChunk::parse (data, size);

    if (! plan.has_value())
        return false;

    const KrMessageThreadLock lock;

    if (! lock.isLocked())
        return false;

    beginLinkLoad();
    OlvexStateChunk::apply (olvexParams, *plan);
    endLinkLoad();
    return true;
}

void OlvexPluginInstance::resetPreset()
{
    beginLinkLoad();

    for (int i = 0; i < ParamData::numAutomatableParams; ++i)
    {
        olvexParams.beginParamGesture (nullptr, i);
        olvexParams.setParamValue (nullptr, i, ParamData::paramDefault[i]);
        olvexParams.endParamGesture (nullptr, i);
    }

    endLinkLoad();
}

bool OlvexPluginInstance::savePresetFile (const juce::File& chosen)
{
    if (chosen == juce::File())
        return false;

    const auto target = chosen.withFileExtension (presetExtension);
    juce::MemoryBlock chunk;
    getStateInformation (chunk);

    return chunk.getSize() > 0 && kr::replaceFileAtomically (target, chunk.getData(), chunk.getSize());
}

bool OlvexPluginInstance::loadPresetFile (const juce::File& file)
{
    const auto content = kr::readWholeFile (file, OlvexStateChunk::maxChunkBytes);

    return content.has_value() && loadChunk (content->getData(), content->getSize());
}

void OlvexPluginInstance::launchSystemFileChooser (const juce::String& title, int flags,
                                                   std::function<void (const juce::File&)> onChosen)
{
    // A new command replaces the chooser of the last one.
    fileChooser = std::make_unique<juce::FileChooser> (title,
                                                       juce::File::getSpecialLocation (juce::File::userDesktopDirectory),
                                                       "*.krrp");

    fileChooser->launchAsync (flags, [onChosen = std::move (onChosen)] (const juce::FileChooser& chooser)
    {
        const auto result = chooser.getResult();

        if (result != juce::File())
            onChosen (result);
    });
}

void OlvexPluginInstance::commandFallback (std::unique_ptr<KrCommand> command)
{
    if (command == nullptr)
        return;

    const auto& id = command->id;

    if (id == Ids::krOlvex::resetPreset)
    {
        resetPreset();
    }
    else if (id == Ids::krOlvex::revertHardwareSettings)
    {
        recallHardwareSettings();
    }
    else if (id == Ids::krOlvex::showDeviceSelector)
    {
        // Only an open window can show the selector; its menu bar takes the command first.
    }
    else if (id == juce::Identifier ("Save hidden preset"))
    {
        // The instance outlives its chooser, which it owns and deletes first.
        choosePresetFile ("Save preset...", saveChooserFlags, [this] (const juce::File& f) { savePresetFile (f); });
    }
    else if (id == juce::Identifier ("Load hidden preset"))
    {
        choosePresetFile ("Load preset...", loadChooserFlags, [this] (const juce::File& f) { loadPresetFile (f); });
    }
}
