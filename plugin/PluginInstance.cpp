#include "PluginInstance.h"
#include "hardware/HidManager.h"
#include "hardware/HidBridge.h"
#include "editor/PluginEditor.h"

namespace
{
bool isSet (const juce::var& v) noexcept
{
    return kr::varToFiniteDouble (v, 0.0) != 0.0;
}

/** The unit number as the connection list and "CONNECTED DEV SN" hold it. */
int unitNumberOf (const HidDevice& device) noexcept
{
    return (int) (std::uint32_t) (device.serialNumber & 0xFFFFFFFF);
}

/** "CONNECTED DEV SN" as the connect tick compares it with unit numbers; 0 for none. */
int storedUnitNumber (const juce::var& v) noexcept
{
    return kr::varToIntClamped (v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), 0);
}
}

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
                        BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo(), true).withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      olvexParams (static_cast<OlvexParamsManager&> (getParamsManager())),
      isConnectedUpdater (&getParamsManager(), ParamData::isConnected)
{
    choosePresetFile = [this] (const juce::String& title, int flags, std::function<void (const juce::File&)> onChosen) {
        launchPresetDialog (title, flags, std::move (onChosen));
    };
    showPresetProblem = [this] (const juce::String& title, const juce::String& message) { showPresetProblemBox (title, message); };

    // The unit manager and its HID thread wait for the first connect tick: nothing can be
    // claimed before it, and an instance that a host only scans, or never wants a unit, needs
    // neither. The timer itself starts from the message thread, so that the host's load call
    // starts no timer thread either.
    addCommandListener (&olvexParams);
    olvexParams.addNonAutomatableParamListener (&connectionRelay, ParamData::isConnected, KrParamsManager::registerOnly);

    for (auto index : { ParamData::shouldBeConnected, ParamData::connectedDevSn })
        olvexParams.addNonAutomatableParamListener (&unitChoiceFollower, index, KrParamsManager::registerOnly);

    {
        const std::lock_guard<std::mutex> sl (olvexParams.getDataLock());
        updateUnitChoiceLocked();
    }

    connectTimerStart.triggerAsyncUpdate();
}

void OlvexPluginInstance::UnitChoiceFollower::nonAutomatableParamValueChanged (int, juce::var)
{
    const std::lock_guard<std::mutex> sl (owner.olvexParams.getDataLock());
    owner.updateUnitChoiceLocked();
}

void OlvexPluginInstance::updateUnitChoiceLocked()
{
    // A number stored since a load keeps its place (the announcement drops the loaded one), so
    // the loaded number counts only while none is stored.
    auto number = storedUnitNumber (olvexParams.getNonAutomatableParamValue (ParamData::connectedDevSn));

    if (number == 0)
        number = storedUnitNumber (currentSettingLocked (ParamData::connectedDevSn));

    unitChoice.set (number, isSet (currentSettingLocked (ParamData::shouldBeConnected)));
}

void OlvexPluginInstance::ConnectTimerStart::handleAsyncUpdate()
{
    // A tick made directly (the device selector's CONNECT) that got as far as stopping the
    // timer decides it from then on.
    if (! owner.hasTicked && ! owner.isTimerRunning())
        owner.startConnectTimer();
}

void OlvexPluginInstance::connectIfDue()
{
    // Only a waiting timer: a stopped one (a unit claimed) stays stopped.
    if (isTimerRunning() && kr::clock::nowMs() >= nextConnectAttemptMs.load())
        timerCallback();
}

bool OlvexPluginInstance::useHidManager()
{
    if (hidManager == nullptr)
    {
        hidManager = OlvexHidManager::addUser();

        if (hidManager != nullptr)
            hidManager->addConnectionListListener (&connectionRelay);
    }

    return hidManager != nullptr;
}

//==============================================================================
std::vector<OlvexPluginInstance::UnitRow> OlvexPluginInstance::getUnits()
{
    std::vector<UnitRow> rows;

    if (! useHidManager())
        return rows;

    const auto list = hidManager->getConnectionList();
    const auto* own = static_cast<HidDevice::Listener*> (hidBridge.get());

    for (auto* entry : *list)
    {
        UnitRow row;
        row.id = entry->id;
        row.status = entry->status;
        row.heldHere = own != nullptr && entry->bridge == own;
        rows.push_back (row);
    }

    return rows;
}

void OlvexPluginInstance::addConnectionListener (ConnectionListener* listener)
{
    // A window needs the list from its first moment, whether or not a connect tick has taken
    // the manager yet (one that wants no unit never would).
    useHidManager();
    auto& l = connectionRelay.listeners;

    if (listener != nullptr && std::find (l.begin(), l.end(), listener) == l.end())
        l.push_back (listener);
}

void OlvexPluginInstance::removeConnectionListener (ConnectionListener* listener)
{
    auto& l = connectionRelay.listeners;
    l.erase (std::remove (l.begin(), l.end(), listener), l.end());
}

bool OlvexPluginInstance::isLinked() const
{
    return isSet (olvexParams.getNonAutomatableParamValue (ParamData::isConnected));
}

template <typename Call>
void OlvexPluginInstance::ConnectionRelay::callListeners (Call&& call)
{
    const auto copy = listeners;

    for (auto* l : copy)
        if (std::find (listeners.begin(), listeners.end(), l) != listeners.end())
            call (*l);
}

void OlvexPluginInstance::ConnectionRelay::connectionListChanged()
{
    callListeners ([] (ConnectionListener& l) { l.connectionListChanged(); });
}

void OlvexPluginInstance::ConnectionRelay::nonAutomatableParamValueChanged (int index, juce::var value)
{
    if (index == ParamData::isConnected)
        callListeners ([linked = isSet (value)] (ConnectionListener& l) { l.linkStatusChanged (linked); });
}

bool OlvexPluginInstance::connectToUnit (juce::int64 unitNumber)
{
    // A row can outlive its unit by a moment: CONNECT on it must not cost the link held now.
    const auto units = getUnits();

    if (std::none_of (units.begin(), units.end(), [&] (const UnitRow& r) { return r.id == unitNumber && r.status == UnitRow::free; }))
        return false;

    olvexParams.setNonAutomatableParamValue (nullptr, ParamData::shouldBeConnected, juce::var (true));
    olvexParams.setNonAutomatableParamValue (nullptr, ParamData::connectedDevSn, juce::var (unitNumber));

    // Chosen on purpose: this instance holds the unit from now on, even if another held it.
    unitChoice.hold ((int) unitNumber);

    // The unit held now is released first, through the manager, before its bridge goes; its
    // "IS CONNECTED" false is taken at once, so the attempt below claims the new unit now rather
    // than a timer period later.
    releaseBridge();
    startConnectTimer();
    connectNow();
    return true;
}

void OlvexPluginInstance::disconnectUnit()
{
    olvexParams.setNonAutomatableParamValue (nullptr, ParamData::shouldBeConnected, juce::var (false));
    releaseBridge();
    startConnectTimer();
}

OlvexPluginInstance::~OlvexPluginInstance()
{
    connectTimerStart.cancelPendingUpdate();
    connectClockFollower.stop();

    // The unit is released before its bridge goes, so the HID thread never calls a deleted bridge.
    if (hidBridge != nullptr)
    {
        if (hidManager != nullptr)
            hidManager->disconnect (hidBridge.get());

        exchangeBridge (nullptr);
    }

    loadAnnouncement.cancelPendingUpdate();

    stopTimer();

    if (hidManager != nullptr)
        hidManager->removeConnectionListListener (&connectionRelay);

    OlvexHidManager::releaseUser (hidManager);
    hidManager = nullptr;
    removeCommandListener (&olvexParams);
    presetDialog.reset();
    delete presetProblemBox.getComponent();
    isConnectedUpdater.cancelPendingUpdate();
    olvexParams.removeNonAutomatableParamListener (&connectionRelay, ParamData::isConnected);

    for (auto index : { ParamData::shouldBeConnected, ParamData::connectedDevSn })
        olvexParams.removeNonAutomatableParamListener (&unitChoiceFollower, index);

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

void OlvexPluginInstance::startConnectTimer()
{
    nextConnectAttemptMs = kr::clock::nowMs() + connectTimerMs;
    startTimer (connectTimerMs);
}

void OlvexPluginInstance::linkLost()
{
    isConnectedUpdater.setAndTrigger (false);
    startConnectTimer();
}

void OlvexPluginInstance::timerCallback()
{
    // An attempt is due a full interval after the last, however early the timer fires.
    const auto now = kr::clock::nowMs();
    const auto due = nextConnectAttemptMs.load();

    if (now < due)
    {
        startTimer (kr::clock::msUntil (due, now));
        return;
    }

    connectNow();
}

void OlvexPluginInstance::connectNow()
{
    if (! isSet (olvexParams.getNonAutomatableParamValue (ParamData::shouldBeConnected)))
    {
        startConnectTimer();
        return;
    }

    hasTicked = true;
    stopTimer();

    if (isSet (olvexParams.getNonAutomatableParamValue (ParamData::isConnected)) || ! useHidManager())
    {
        startConnectTimer();
        return;
    }

    // Made before deviceLock is taken, and deleted after it is released when nothing is claimed.
    auto bridge = std::make_unique<OlvexHidBridge> (olvexParams, [this] { linkLost(); });
    const int sn = storedUnitNumber (olvexParams.getNonAutomatableParamValue (ParamData::connectedDevSn));
    bool claimed = false, askForSelector = false;
    int claimedNumber = 0;

    {
        auto& manager = *hidManager;
        const juce::ScopedLock sl (manager.deviceLock);

        // A unit whose number the probe has not read yet is neither closed nor claimable.
        auto closedUnit = [&manager] (const OlvexHidManager::HardwareConnection& entry) -> HidDevice* {
            auto* device = manager.findDevice (entry.hidDevice);
            return device != nullptr && entry.probed && device->getState() == HidDevice::closed ? device : nullptr;
        };

        OlvexHidManager::HardwareConnection* chosen = nullptr;
        HidDevice* chosenDevice = nullptr;

        if (sn != 0 && unitChoice.isHeldByAnother (sn))
        {
            // A unit that another live instance holds is that instance's while it is away
            // (unplugged, without power) and when it is back, listed free until the holder's next
            // tick: a copy of the holder's state stores the same number, and must neither take
            // the unit meanwhile nor hand it back and forth at each replug. Nothing is claimed.
        }
        else if (sn != 0)
        {
            for (auto* entry : manager.connections)
            {
                if (auto* device = closedUnit (*entry); device != nullptr && unitNumberOf (*device) == sn)
                {
                    chosen = entry;
                    chosenDevice = device;
                    break;
                }
            }
        }
        else
        {
            // A unit whose number another live instance has stored, and which that instance still
            // wants, is that instance's even while it is listed free: after a replug its holder
            // reclaims it at its own next tick. Here it counts as held, so the outcome does not
            // depend on which instance ticks first.
            auto keptForAnother = [this] (const OlvexHidManager::HardwareConnection& entry, const HidDevice& device) {
                return entry.probed && unitChoice.isStoredByAnother (unitNumberOf (device));
            };

            // Free means held by no instance: a unit the manager is still probing counts too, so
            // that a unit whose number is about to be known is never passed over. A unit that
            // can't be opened is no choice at all.
            int free = 0;
            OlvexHidManager::HardwareConnection* onlyFree = nullptr;

            for (auto* entry : manager.connections)
            {
                auto* device = manager.findDevice (entry->hidDevice);

                if (device != nullptr && ! device->unreachable && (entry->user == nullptr || entry->user == &manager)
                    && ! keptForAnother (*entry, *device))
                {
                    ++free;
                    onlyFree = entry;
                }
            }

            if (free == 1 && onlyFree->user == nullptr)
            {
                if (auto* device = closedUnit (*onlyFree))
                {
                    chosen = onlyFree;
                    chosenDevice = device;
                }
            }

            if (chosen == nullptr)
                askForSelector = std::any_of (manager.connections.begin(), manager.connections.end(), [&] (auto* entry) {
                    auto* device = closedUnit (*entry);
                    return device != nullptr && ! keptForAnother (*entry, *device);
                });
        }

        if (chosen != nullptr)
        {
            // The bridge this one replaces (its unit still opening, say) is released first, under
            // this lock: the link loss it reports on its release then comes before anything of the
            // new claim. Released after it, the HID thread could open the new unit in between,
            // and that stale loss would then leave the instance shown as not connected, with its
            // timer stopped.
            if (hidBridge != nullptr)
                manager.disconnect (hidBridge.get());

            // A holder recorded on a closed unit heard of the close already; it must not go on
            // hearing the unit beside its new holder.
            if (chosen->user != nullptr && chosen->user != &manager)
                chosenDevice->removeListener (chosen->user);

            chosenDevice->setState (HidDevice::openRequested);
            manager.requestPass();
            chosenDevice->addListener (bridge.get());
            chosen->user = bridge.get();
            manager.triggerAsyncUpdate();
            claimedNumber = unitNumberOf (*chosenDevice);
            claimed = true;
        }
    }

    if (! claimed)
    {
        if (askForSelector)
            sendCommand (std::make_unique<KrCommand> (Ids::krOlvex::showDeviceSelector));

        startConnectTimer();
        return;
    }

    if (sn == 0)
        olvexParams.setNonAutomatableParamValue (nullptr, ParamData::connectedDevSn, juce::var (claimedNumber));

    unitChoice.hold (claimedNumber);

    // The replaced bridge's release restarted the timer, which stays stopped while the new claim
    // stands.
    stopTimer();

    exchangeBridge (std::move (bridge));
}

void OlvexPluginInstance::releaseBridge()
{
    if (hidBridge == nullptr)
        return;

    // Released before it is deleted, so the HID thread never calls a deleted bridge.
    if (hidManager != nullptr)
        hidManager->disconnect (hidBridge.get());

    exchangeBridge (nullptr);
    isConnectedUpdater.handleUpdateNowIfNeeded();
}

std::unique_ptr<OlvexHidBridge> OlvexPluginInstance::exchangeBridge (std::unique_ptr<OlvexHidBridge> newBridge)
{
    std::unique_ptr<OlvexHidBridge> old;

    {
        const std::lock_guard<std::mutex> sl (olvexParams.getDataLock());

        if (bridgeInLoad == hidBridge.get())
            bridgeInLoad = nullptr;

        old = std::exchange (hidBridge, std::move (newBridge));
    }

    return old;
}

void OlvexPluginInstance::beginLinkLoad()
{
    if (hidBridge != nullptr)
        hidBridge->beginLoadingPreset();
}

void OlvexPluginInstance::endLinkLoad()
{
    if (hidBridge != nullptr)
        hidBridge->linkState.exchange (OlvexHidBridge::PushAfterLoad);
}

void OlvexPluginInstance::recallHardwareSettings()
{
    if (hidBridge != nullptr)
        hidBridge->linkState.exchange (OlvexHidBridge::RecallHardware);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new OlvexPluginInstance();
}
