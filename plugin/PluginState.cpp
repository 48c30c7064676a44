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
    kr::ReadRefusal refusal {};
    const auto content = kr::readWholeFile (file, OlvexStateChunk::maxChunkBytes, &refusal);
    const auto name = "\"" + file.getFileName() + "\"";

    if (! content.has_value())
    {
        switch (refusal)
        {
            case kr::ReadRefusal::notRegular:
                showPresetProblem (name + " is not a regular file. Only preset files can be loaded.");
                break;
            case kr::ReadRefusal::tooLarge:
                showPresetProblem (name + " is too large to be a preset.");
                break;
            case kr::ReadRefusal::missing:
            case kr::ReadRefusal::unreadable:
                showPresetProblem (name + " cannot be read.");
                break;
        }

        return false;
    }

    if (! loadChunk (content->getData(), content->getSize()))
    {
        showPresetProblem (name + " is not a preset of this plug-in.");
        return false;
    }

    return true;
}

namespace
{
/** The first of c and its descendants, depth first, that is a T and passes matches. */
template <typename T, typename Matches>
T* findFirst (juce::Component& c, Matches&& matches)
{
    if (auto* t = dynamic_cast<T*> (&c); t != nullptr && matches (*t))
        return t;

    for (auto* child : c.getChildren())
        if (auto* t = findFirst<T> (*child, matches))
            return t;

    return nullptr;
}

juce::FileBrowserComponent* findBrowser (juce::Component& c)
{
    return findFirst<juce::FileBrowserComponent> (c, [] (auto&) { return true; });
}

/** The typed name and Return go to the dialog's file box from the start: the framework gives
    the keyboard focus to the dialog itself, where a name typed at once was lost and Return
    took the folder shown. Escape in the box (which keeps it to itself) cancels the dialog, as
    it does everywhere else in it. */
void focusFileBox (juce::Component& dialog)
{
    auto* browser = findBrowser (dialog);
    juce::TextEditor* fileBox = nullptr;

    if (browser != nullptr)
    {
        for (auto* child : browser->getChildren())
        {
            if (auto* box = dynamic_cast<juce::TextEditor*> (child))
            {
                fileBox = box;
                break;
            }
        }
    }

    if (fileBox == nullptr)
        return;

    // The dialog's Cancel answers Escape.
    const juce::KeyPress escape (juce::KeyPress::escapeKey);
    juce::Component::SafePointer<juce::Button> cancel (
        findFirst<juce::Button> (dialog, [&escape] (juce::Button& b) { return b.isRegisteredForShortcut (escape); }));
    fileBox->onEscapeKey = [cancel] {
        if (auto* b = cancel.getComponent())
            b->triggerClick();
    };

    // Whenever the dialog's window gains the focus (now, or once a window manager has shown
    // it), the focus goes on to the first control that wants it: the file box.
    dialog.setWantsKeyboardFocus (false);
    fileBox->setExplicitFocusOrder (1);
    fileBox->grabKeyboardFocus();
}
}

void OlvexPluginInstance::closeWindowDialogs()
{
    presetDialogReopen.cancelPendingUpdate();
    fileChooser.reset();
    delete presetProblemBox.getComponent();
}

void OlvexPluginInstance::showPresetProblemBox (const juce::String& message)
{
    // Only a window can show it; a preset is loaded from the window's menu.
    auto* editor = getActiveEditor();

    if (editor == nullptr)
        return;

    delete presetProblemBox.getComponent();
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Preset not loaded", message, "OK", editor);

    // The box has just entered its modal state on this thread: it is the top-most one.
    if (auto* mcm = juce::ModalComponentManager::getInstanceWithoutCreating())
        presetProblemBox = dynamic_cast<juce::AlertWindow*> (mcm->getModalComponent (0));

    if (auto* box = presetProblemBox.getComponent())
        KrHostKeys::opened (*box, *editor);
}

void OlvexPluginInstance::launchSystemFileChooser (const juce::String& title, int flags,
                                                   std::function<void (const juce::File&)> onChosen, const juce::File& start)
{
    // A new command replaces the chooser of the last one.
    presetDialogReopen.cancelPendingUpdate();
    fileChooser = std::make_unique<juce::FileChooser> (
        title, start != juce::File() ? start : juce::File::getSpecialLocation (juce::File::userDesktopDirectory), "*.krrp");

    // The instance outlives its chooser, which it owns and deletes first.
    fileChooser->launchAsync (flags, [this, title, flags, onChosen] (const juce::FileChooser& chooser) {
        const auto result = chooser.getResult();
        auto* dialog = presetDialog.getComponent();
        presetDialog = nullptr;

        if (result == juce::File() && dialog != nullptr && KrWindowClosings::wasEndedByWindowClosing (dialog))
        {
            // Not the user's cancel: it opens again where it was, once this chooser has finished.
            auto& reopen = presetDialogReopen;
            reopen.title = title;
            reopen.flags = flags;
            reopen.onChosen = onChosen;
            reopen.start = juce::File();

            if (auto* browser = findBrowser (*dialog))
            {
                const auto file = browser->getSelectedFile (0);
                reopen.start = file != juce::File() && ! file.isDirectory() ? file : browser->getRoot();
            }

            reopen.triggerAsyncUpdate();
            return;
        }

        if (result != juce::File())
            onChosen (result);
    });

    // A dialog of the framework's own enters its modal state before launchAsync returns (the
    // system's dialog runs in another process, and is no component).
    if (auto* mcm = juce::ModalComponentManager::getInstanceWithoutCreating())
        if (auto* top = mcm->getModalComponent (0); dynamic_cast<juce::FileChooserDialogBox*> (top) != nullptr)
        {
            presetDialog = top;
            focusFileBox (*top);

            if (auto* editor = getActiveEditor())
                KrHostKeys::opened (*top, *editor);
        }
}

void OlvexPluginInstance::PresetDialogReopen::handleAsyncUpdate()
{
    owner.launchSystemFileChooser (title, flags, onChosen, start);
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
