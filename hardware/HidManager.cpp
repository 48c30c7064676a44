#include "hardware/HidManager.h"
#include "hardware/HidFrames.h"

#include <algorithm>
#include <mutex>

namespace
{
struct Holder
{
    juce::CriticalSection lock;
    OlvexHidManager* instance = nullptr;
    bool creating = false;
    OlvexHidManager::PlatformFactory factory;
};

Holder& holder()
{
    static Holder h;
    return h;
}

/** Every live instance's choice, apart from the manager: an instance keeps its choice from its
    construction on, before it takes the manager and after the last user has deleted it. */
struct UnitChoices
{
    std::mutex lock;
    std::vector<OlvexHidManager::UnitChoice*> list;
};

UnitChoices& unitChoices()
{
    static UnitChoices c;
    return c;
}
}

OlvexHidManager::UnitChoice::UnitChoice()
{
    auto& c = unitChoices();
    const std::lock_guard<std::mutex> sl (c.lock);
    c.list.push_back (this);
}

OlvexHidManager::UnitChoice::~UnitChoice()
{
    auto& c = unitChoices();
    const std::lock_guard<std::mutex> sl (c.lock);
    c.list.erase (std::remove (c.list.begin(), c.list.end(), this), c.list.end());
}

void OlvexHidManager::UnitChoice::set (int storedNumber, bool wantsUnit)
{
    const std::lock_guard<std::mutex> sl (unitChoices().lock);
    number = storedNumber;
    wanted = wantsUnit;

    if (! wanted || number != held)
        held = 0;
}

void OlvexHidManager::UnitChoice::hold (int unitNumber)
{
    auto& c = unitChoices();
    const std::lock_guard<std::mutex> sl (c.lock);

    if (unitNumber == 0 || ! wanted || number != unitNumber)
        return;

    // One holder per unit: the last instance that claimed it or was given it by its user.
    for (auto* other : c.list)
        if (other->held == unitNumber)
            other->held = 0;

    held = unitNumber;
}

bool OlvexHidManager::UnitChoice::isStoredByAnother (int unitNumber) const
{
    auto& c = unitChoices();
    const std::lock_guard<std::mutex> sl (c.lock);

    // 0 is no number: a unit numbered 0 is never kept for anyone.
    if (unitNumber == 0)
        return false;

    return std::any_of (c.list.begin(), c.list.end(), [&] (const UnitChoice* other) {
        return other != this && other->wanted && other->number == unitNumber;
    });
}

bool OlvexHidManager::UnitChoice::isHeldByAnother (int unitNumber) const
{
    auto& c = unitChoices();
    const std::lock_guard<std::mutex> sl (c.lock);

    // set() ends a hold as soon as its instance's choice leaves the unit.
    return unitNumber != 0 && std::any_of (c.list.begin(), c.list.end(), [&] (const UnitChoice* other) {
        return other != this && other->held == unitNumber;
    });
}

OlvexHidManager* OlvexHidManager::getInstance()
{
    auto& h = holder();
    const juce::ScopedLock sl (h.lock);

    if (h.instance != nullptr || h.creating)
        return h.instance;

    h.creating = true;
    std::unique_ptr<HidPlatform> platform;

    if (h.factory)
    {
        platform = h.factory();
    }
    else
    {
        auto hidraw = std::make_unique<HidrawHidPlatform>();
        hidraw->setAccessHint (accessHint);
        platform = std::move (hidraw);
    }

    h.instance = new OlvexHidManager (std::move (platform));
    h.creating = false;
    return h.instance;
}

OlvexHidManager* OlvexHidManager::addUser()
{
    auto& h = holder();
    const juce::ScopedLock sl (h.lock);
    auto* manager = getInstance();

    if (manager != nullptr)
        ++manager->users;

    return manager;
}

void OlvexHidManager::releaseUser (OlvexHidManager* manager)
{
    auto& h = holder();
    const juce::ScopedLock sl (h.lock);

    if (manager == nullptr || --manager->users > 0)
        return;

    delete manager;
}

void OlvexHidManager::setPlatformFactory (PlatformFactory factory)
{
    auto& h = holder();
    const juce::ScopedLock sl (h.lock);
    h.factory = std::move (factory);
}

//==============================================================================
OlvexHidManager::OlvexHidManager (std::unique_ptr<HidPlatform> platform, Clock clockToUse)
    : HidManager (threadName, unitVendorId, unitProductId, std::move (platform)),
      clock (clockToUse ? std::move (clockToUse) : Clock ([] { return juce::Time::getMillisecondCounter(); }))
{
    onDeviceListChanged = [this] { refresh(); };
    startHidThread();
}

OlvexHidManager::~OlvexHidManager()
{
    // Without deviceLock: the thread's way out takes it to tell every listener of every unit.
    stopHidThread();

    {
        auto& h = holder();
        const juce::ScopedLock sl (h.lock);

        if (h.instance == this)
            h.instance = nullptr;
    }

    {
        const juce::ScopedLock sl (listenersLock);
        connectionListListeners.clear();
    }

    {
        const juce::ScopedLock sl (deviceLock);

        for (int i = connections.size(); --i >= 0;)
            connections.remove (i);
    }

    cancelPendingUpdate();
}

void OlvexHidManager::refresh()
{
    const juce::ScopedLock sl (deviceLock);
    bool added = false;

    for (auto* entry : connections)
        entry->stale = true;

    for (auto* device : devices)
    {
        bool listed = false;

        for (auto* entry : connections)
        {
            if (entry->hidDevice == device->identity)
            {
                entry->stale = false;
                listed = true;
            }
        }

        if (! listed)
        {
            auto* entry = connections.add (new HardwareConnection());
            entry->hidDevice = device->identity;
            triggerAsyncUpdate();
            added = true;
        }
    }

    for (int i = connections.size(); --i >= 0;)
    {
        if (connections.getUnchecked (i)->stale)
        {
            connections.remove (i);
            triggerAsyncUpdate();
        }
    }

    if (added)
        checkSerialNumbers();
}

OlvexHidManager::HardwareConnection* OlvexHidManager::probingEntry() const
{
    for (auto* entry : connections)
        if (entry->user == this)
            return entry;

    return nullptr;
}

void OlvexHidManager::checkSerialNumbers()
{
    const juce::ScopedLock sl (deviceLock);

    // One probe at a time: the probe's report names no unit, so only one unit may be asked.
    // Each probe's end starts the next.
    if (probingEntry() != nullptr)
        return;

    for (auto* entry : connections)
    {
        if (entry->probed)
            continue;

        auto* device = findDevice (entry->hidDevice);

        if (device == nullptr || device->getState() != HidDevice::closed)
            continue;

        // A unit that could not be opened rests, so the units after it get their turn.
        if (device->unreachable && entry->failedAt.has_value() && clock() - *entry->failedAt < unreachableRetryMs)
            continue;

        device->setState (HidDevice::openRequested);
        requestPass();
        device->addListener (this);
        entry->user = this;
        return;
    }
}

void OlvexHidManager::endProbe (HardwareConnection& entry, HidDevice* device)
{
    if (device != nullptr)
    {
        device->removeListener (this);

        // A failed open has left the unit closed already.
        if (device->getState() != HidDevice::closed)
        {
            device->setState (HidDevice::closeRequested);
            requestPass();
        }

        if (device->unreachable)
        {
            // Told once: the row stays the same through the retries that follow.
            if (! entry.failedAt.has_value())
                triggerAsyncUpdate();

            entry.failedAt = clock();
        }
    }

    entry.user = nullptr;

    // On the thread's way out nothing more is opened.
    if (! threadShouldExit())
        checkSerialNumbers();
}

void OlvexHidManager::hidDeviceReceiveCallback (char* in, int length, char*&, int&)
{
    // Only a main frame carries the unit number; anything else leaves the probe waiting.
    if (OlvexFrames::frameType (in, length) != OlvexFrames::mainFrameType)
        return;

    const juce::ScopedLock sl (deviceLock);
    auto* entry = probingEntry();

    if (entry == nullptr)
        return;

    auto* device = findDevice (entry->hidDevice);

    if (device != nullptr)
        device->serialNumber = OlvexFrames::readUnitNumber (in);

    entry->probed = device != nullptr;
    endProbe (*entry, device);
    triggerAsyncUpdate();
}

void OlvexHidManager::hidConnectionCallback (bool connected)
{
    if (connected)
        return;

    const juce::ScopedLock sl (deviceLock);

    if (auto* entry = probingEntry())
        endProbe (*entry, findDevice (entry->hidDevice));
}

OlvexHidManager::HardwareConnection* OlvexHidManager::restingEntry() const
{
    if (probingEntry() != nullptr)
        return nullptr;

    for (auto* entry : connections)
        if (! entry->probed)
            if (auto* device = findDevice (entry->hidDevice); device != nullptr && device->unreachable)
                return entry;

    return nullptr;
}

void OlvexHidManager::afterPass()
{
    // A pass opens and closes units: a row's status follows the unit's state, so the listeners
    // hear of each change.
    for (auto* entry : connections)
    {
        if (auto* device = findDevice (entry->hidDevice); device != nullptr && device->getState() != entry->toldState)
        {
            entry->toldState = device->getState();
            triggerAsyncUpdate();
        }
    }

    // Brings an unreachable unit's probe back once its rest is over; with no such unit, nothing.
    if (! threadShouldExit() && restingEntry() != nullptr)
        checkSerialNumbers();
}

bool OlvexHidManager::wantsPasses() const
{
    // Only once a rest is over: a unit that stays unreachable (no udev rule) costs no wake-ups
    // in between, and is tried again within one idle slice of its time.
    if (restingEntry() == nullptr)
        return false;

    for (auto* entry : connections)
        if (! entry->probed)
            if (auto* device = findDevice (entry->hidDevice); device != nullptr && device->unreachable)
                if (! entry->failedAt.has_value() || clock() - *entry->failedAt >= unreachableRetryMs)
                    return true;

    return false;
}

std::unique_ptr<juce::OwnedArray<OlvexHidManager::ConnectionStatus>> OlvexHidManager::getConnectionList()
{
    auto list = std::make_unique<juce::OwnedArray<ConnectionStatus>>();
    const juce::ScopedLock sl (deviceLock);

    for (auto* entry : connections)
    {
        // A unit that has gone stays listed until the next refresh; it is not shown.
        auto* device = findDevice (entry->hidDevice);

        if (device == nullptr)
            continue;

        auto* row = list->add (new ConnectionStatus());
        row->id = (int) (std::uint32_t) (device->serialNumber & 0xFFFFFFFF);
        row->bridge = entry->user;

        switch (device->getState())
        {
            case HidDevice::closed: row->status = ConnectionStatus::free; break;
            case HidDevice::open: row->status = ConnectionStatus::connected; break;
            default: row->status = ConnectionStatus::busy; break;
        }

        // A unit whose number is not known yet, or that can't be opened, is never offered as free.
        if (! entry->probed || device->unreachable)
            row->status = ConnectionStatus::busy;
    }

    return list;
}

void OlvexHidManager::disconnect (HidDevice::Listener* bridge)
{
    if (bridge == nullptr || bridge == this)
        return;

    const juce::ScopedLock sl (deviceLock);

    for (auto* entry : connections)
    {
        if (entry->user != bridge)
            continue;

        if (auto* device = findDevice (entry->hidDevice))
        {
            // An open still pending is withdrawn, so the unit is not opened for nobody.
            if (device->getState() == HidDevice::open)
            {
                device->setState (HidDevice::closeRequested);
                requestPass();
            }
            else if (device->getState() == HidDevice::openRequested)
                device->setState (HidDevice::closed);

            bridge->hidConnectionCallback (false);
            device->removeListener (bridge);
        }
        else
        {
            bridge->hidConnectionCallback (false);
        }

        entry->user = nullptr;
        triggerAsyncUpdate();
        return;
    }
}

void OlvexHidManager::addConnectionListListener (ConnectionListListener* listener)
{
    const juce::ScopedLock sl (listenersLock);

    if (listener != nullptr)
        connectionListListeners.add (listener);
}

void OlvexHidManager::removeConnectionListListener (ConnectionListListener* listener)
{
    const juce::ScopedLock sl (listenersLock);
    connectionListListeners.removeAllInstancesOf (listener);
}

void OlvexHidManager::handleAsyncUpdate()
{
    // A listener may remove itself (or another) while it is told. The lock is never held by a
    // thread that waits for this one: only additions and removals take it.
    const juce::ScopedLock sl (listenersLock);
    const auto copy = connectionListListeners;

    for (auto* listener : copy)
        if (connectionListListeners.contains (listener))
            listener->connectionListChanged();
}
