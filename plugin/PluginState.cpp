// The instance's saved state, preset files and the commands that end in its fallback.

#include "PluginInstance.h"
#include <kr_gui/kr_gui.h>
#include "StateChunk.h"

void OlvexPluginInstance::getStateInformation (juce::MemoryBlock& destData)
{
    // A copy under the data lock, written out after it is released: the host's thread never
    // waits for the message thread, and the message thread waits for a copy at most.
    OlvexStateChunk::Saved saved;
    int current = 0;

    // Values the host set that the message thread has not taken yet land where it will put them:
    // taken in the order they were posted, a value goes into the snapshot current at its turn.
    struct Undelivered
    {
        std::uint64_t order;
        int index;
        float value;
    };
    std::array<Undelivered, (size_t) ParamData::numAutomatableParams> undelivered;
    size_t numUndelivered = 0;

    {
        const std::lock_guard<std::mutex> sl (olvexParams.getDataLock());
        saved.snapshots = olvexParams.preset.snapshots;
        current = olvexParams.preset.currentSnapshot.load();

        for (size_t s = 0; s < OlvexStateChunk::numSavedSettings; ++s)
            saved.settings[s] = currentSettingLocked (OlvexStateChunk::savedSettings[s]);

        // Looked at under the lock too: the message thread counts a value as taken only after it
        // has put it into the preset under this lock, so each value is either in the copy or
        // found here. Looked at after the copy, one taken in between would be in neither.
        for (int i = 0; i < ParamData::numAutomatableParams; ++i)
            if (auto* param = olvexParams.getAutomatableParam (i).dawParameter; param != nullptr && param->hasUndeliveredHostValue())
                undelivered[numUndelivered++] = { param->getUndeliveredHostWriteOrder(), i, param->getValue() };
    }

    std::sort (undelivered.begin(), undelivered.begin() + (long) numUndelivered,
               [] (const auto& a, const auto& b) { return a.order < b.order; });

    for (size_t n = 0; n < numUndelivered; ++n)
    {
        const auto [order, i, v] = undelivered[n];
        juce::ignoreUnused (order);

        if (i == ParamData::snapshots)
        {
            for (auto& row : saved.snapshots)
                row[(size_t) i] = v;

            current = kr::snapshotNumberFromValue (v);
        }
        else
        {
            saved.snapshots[(size_t) current][(size_t) i] = v;
        }
    }

    OlvexStateChunk::write (saved, destData);
}

void OlvexPluginInstance::setStateInformation (const void* data, int sizeInBytes)
{
    if (sizeInBytes > 0)
        loadChunk (data, (size_t) sizeInBytes);
}

juce::var OlvexPluginInstance::currentSettingLocked (int index) const
{
    // A setting loaded but not yet announced counts as the current one.
    for (auto it = loadedSettings.rbegin(); it != loadedSettings.rend(); ++it)
        if (it->first == index)
            return it->second;

    return olvexParams.getNonAutomatableParamValue (index);
}

void OlvexPluginInstance::storeLoadedState (const OlvexStateChunk::Plan& plan)
{
    using Plan = OlvexStateChunk::Plan;
    auto& preset = olvexParams.preset;
    const auto previous = preset.currentSnapshot.load();

    for (size_t k = 0; k < plan.slots.size(); ++k)
        for (size_t i = 0; i < plan.slots[k].size(); ++i)
            if (plan.slots[k][i].has_value())
                preset.snapshots[k][i] = *plan.slots[k][i];

    for (const auto& [index, value] : plan.settings)
    {
        const auto current = currentSettingLocked (index);

        if (index == ParamData::connectedDevSn && (juce::int64) current != 0)
            continue;

        // Missing in the chunk: the current value is set again (as an integer for the XML format).
        auto v = value.isVoid() ? (plan.format == Plan::Format::xml ? juce::var ((int) current) : current) : value;

        // Loads that follow each other before the message thread runs keep one entry per value.
        auto it = std::find_if (loadedSettings.begin(), loadedSettings.end(), [index = index] (const auto& e) { return e.first == index; });

        if (it != loadedSettings.end())
            it->second = std::move (v);
        else
            loadedSettings.emplace_back (index, std::move (v));
    }

    // The snapshot that is live after the load: the one the chunk selects (the current format
    // selects through snapshot 0's slot 18), else the current one. It becomes current and its
    // values live, as a selection by "SNAPSHOTS" followed by a set of each value would leave them.
    const bool selects = plan.selection.has_value() || plan.format == Plan::Format::current;
    const auto n = (size_t) (selects ? kr::snapshotNumberFromValue (plan.selection.value_or (preset.snapshots[0][(size_t) ParamData::snapshots]))
                                     : previous);

    for (size_t i = 0; i < (size_t) ParamData::snapshots; ++i)
        if (plan.live[i].has_value())
            preset.snapshots[n][i] = *plan.live[i];

    const auto row = preset.snapshots[n];

    if (selects)
    {
        const auto selected = plan.selection.value_or (row[(size_t) ParamData::snapshots]);
        preset.currentSnapshot = kr::snapshotNumberFromValue (selected);
        preset.setInAllSnapshots (ParamData::snapshots, selected);
        olvexParams.storeLoadedParamValue (ParamData::snapshots, selected);
    }

    for (int i = 0; i < ParamData::snapshots; ++i)
    {
        preset.getCurrent()[(size_t) i] = row[(size_t) i];
        olvexParams.storeLoadedParamValue (i, row[(size_t) i]);
    }

    if (! announcementDue)
        snapshotBeforeLoads = previous;

    // Other instances' connect ticks see the loaded choice of unit from now on.
    updateUnitChoiceLocked();
}

bool OlvexPluginInstance::loadChunk (const void* data, size_t size)
{
    // Parsed, checked and clamped in full before anything changes: a chunk loads whole or not at all.
    const auto plan = OlvexStateChunk::parse (data, size);

    if (! plan.has_value())
        return false;

    {
        const std::lock_guard<std::mutex> sl (olvexParams.getDataLock());

        // The unit is ignored from here until the announcement has queued the loaded values.
        beginLinkLoad();
        bridgeInLoad = hidBridge.get();
        storeLoadedState (*plan);
        announcementDue = true;
        ++loadCount;
    }

    if (juce::MessageManager::existsAndIsCurrentThread())
        announceLoad();
    else
        loadAnnouncement.triggerAsyncUpdate();

    return true;
}

bool OlvexPluginInstance::isLoadAnnouncementPending() const
{
    const std::lock_guard<std::mutex> sl (olvexParams.getDataLock());
    return announcementDue;
}

void OlvexPluginInstance::announceLoad()
{
    std::vector<std::pair<int, juce::var>> settings;
    bool recall = false;
    std::uint32_t count = 0;

    {
        const std::lock_guard<std::mutex> sl (olvexParams.getDataLock());

        if (! std::exchange (announcementDue, false))
            return;

        settings.swap (loadedSettings);
        recall = olvexParams.preset.currentSnapshot.load() != snapshotBeforeLoads;
        count = loadCount;
    }

    for (const auto& [index, value] : settings)
    {
        // A unit claimed since the load keeps its number.
        if (index == ParamData::connectedDevSn && (juce::int64) olvexParams.getNonAutomatableParamValue (index) != 0)
            continue;

        olvexParams.setNonAutomatableParamValue (nullptr, index, value);
    }

    {
        // A loaded number dropped above leaves the one stored.
        const std::lock_guard<std::mutex> sl (olvexParams.getDataLock());
        updateUnitChoiceLocked();
    }

    // The values are live already; every listener now hears them inside gestures, the selection
    // first.
    const auto announce = [this] (int i) {
        olvexParams.beginParamGesture (nullptr, i);
        olvexParams.setParamValue (nullptr, i, olvexParams.getParamValue (i));
        olvexParams.endParamGesture (nullptr, i);
    };

    announce (ParamData::snapshots);

    for (int i = 0; i < ParamData::snapshots; ++i)
        announce (i);

    if (recall)
        olvexParams.postRecall();

    // The unit gets the loaded values with its next main frame, unless another load came in
    // meanwhile (its own announcement ends the link's load) or the bridge has changed.
    bool endLoad = false;

    {
        const std::lock_guard<std::mutex> sl (olvexParams.getDataLock());
        endLoad = count == loadCount && ! announcementDue && bridgeInLoad != nullptr && bridgeInLoad == hidBridge.get();

        if (endLoad)
            bridgeInLoad = nullptr;
    }

    if (endLoad)
        endLinkLoad();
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

namespace
{
/** Why a preset could not be written, in the user's words. */
juce::String saveFailureReason (const juce::File& target, std::error_code error)
{
    const auto folder = "\"" + target.getParentDirectory().getFullPathName() + "\"";

    switch (error.value())
    {
        case ENOENT: return "The folder " + folder + " does not exist.";
        case ENOTDIR: return "A name in the folder's path " + folder + " is a file, not a folder.";
        case EACCES:
        case EPERM: return "You have no permission to write in the folder " + folder + ".";
        case EROFS: return "The folder " + folder + " is on a disk that can only be read.";
        case ENAMETOOLONG: return "The name is too long for the disk.";
        case ENOSPC:
        case EDQUOT: return "The disk is full.";
        case EISDIR: return "A folder of that name is in the way.";
        default: return "The system said: " + juce::String (error.message()) + ".";
    }
}
}

bool OlvexPluginInstance::savePresetFile (const juce::File& chosen)
{
    if (chosen == juce::File())
        return false;

    const auto target = presetFileFor (chosen);
    juce::MemoryBlock chunk;
    getStateInformation (chunk);

    const auto error = kr::replaceFileAtomically (target, chunk.getData(), chunk.getSize());

    if (error)
        showPresetProblem ("Preset not saved", "\"" + target.getFullPathName() + "\" could not be written. " + saveFailureReason (target, error));

    return ! error;
}

bool OlvexPluginInstance::loadPresetFile (const juce::File& file)
{
    kr::ReadRefusal refusal {};
    const auto content = kr::readWholeFile (file, OlvexStateChunk::maxChunkBytes, &refusal);
    const auto name = "\"" + file.getFileName() + "\"";

    if (! content.has_value())
    {
        switch (refusal)
        {
            case kr::ReadRefusal::notRegular:
                showPresetProblem ("Preset not loaded", name + " is not a regular file. Only preset files can be loaded.");
                break;
            case kr::ReadRefusal::tooLarge:
                showPresetProblem ("Preset not loaded", name + " is too large to be a preset.");
                break;
            case kr::ReadRefusal::missing:
            case kr::ReadRefusal::unreadable:
                showPresetProblem ("Preset not loaded", name + " cannot be read.");
                break;
        }

        return false;
    }

    if (! loadChunk (content->getData(), content->getSize()))
    {
        showPresetProblem ("Preset not loaded", name + " is not a preset of this plug-in.");
        return false;
    }

    return true;
}

void OlvexPluginInstance::closeWindowDialogs()
{
    presetDialogReopen.cancelPendingUpdate();
    presetDialog.reset();
    delete presetProblemBox.getComponent();
}

void OlvexPluginInstance::showPresetProblemBox (const juce::String& title, const juce::String& message)
{
    // Only a window can show it; the preset commands come from the window's menu.
    auto* editor = getActiveEditor();

    if (editor == nullptr)
        return;

    delete presetProblemBox.getComponent();
    presetProblemBox = PresetMessageBox::open (title, message, juce::MessageBoxIconType::WarningIcon, { "OK" }, editor, editor, nullptr);
}

namespace
{
/** The desktop folder, or without one the home folder (JUCE names a desktop folder that does
    not exist, which the dialog would take for a file called "Desktop" in the home folder). */
juce::File presetStartFolder()
{
    for (auto place : { juce::File::userDesktopDirectory, juce::File::userHomeDirectory })
        if (const auto folder = juce::File::getSpecialLocation (place); folder.isDirectory())
            return folder;

    return {};
}
}

void OlvexPluginInstance::launchPresetDialog (const juce::String& title, int flags,
                                              std::function<void (const juce::File&)> onChosen, const juce::File& start)
{
    // A new command replaces the dialog of the last one.
    presetDialogReopen.cancelPendingUpdate();
    presetDialog = std::make_unique<PresetFileDialog> (title, flags, start != juce::File() ? start : presetStartFolder(), getActiveEditor());

    // The dialog tells its end only while it lives, and the instance deletes it first.
    presetDialog->open ([this, title, flags, onChosen] (const juce::File& result) {
        const std::unique_ptr<PresetFileDialog> dialog (std::move (presetDialog));

        if (result == juce::File() && KrWindowClosings::wasEndedByWindowClosing (static_cast<juce::Component*> (dialog.get())))
        {
            // Not the user's cancel: it opens again where it was, once this one has gone.
            auto& reopen = presetDialogReopen;
            reopen.title = title;
            reopen.flags = flags;
            reopen.onChosen = onChosen;
            reopen.start = dialog->whereItIs();
            reopen.triggerAsyncUpdate();
            return;
        }

        if (result != juce::File())
            onChosen (result);
    });
}

void OlvexPluginInstance::PresetDialogReopen::handleAsyncUpdate()
{
    owner.launchPresetDialog (title, flags, onChosen, start);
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
        choosePresetFile ("Save preset...", saveChooserFlags, [this] (const juce::File& f) { savePresetFile (f); });
    }
    else if (id == juce::Identifier ("Load hidden preset"))
    {
        choosePresetFile ("Load preset...", loadChooserFlags, [this] (const juce::File& f) { loadPresetFile (f); });
    }
}
