#pragma once

#include <kr_hid/kr_hid.h>

/** The process-wide manager of the attached units: it lists them, learns each unit's number
    by a short probe, records who holds each unit and tells its list listeners, on the message
    thread, whenever the list or a holder changes.

    A unit's holder is a HidDevice::Listener: the link of one plug-in instance to its unit, or
    the manager itself while it probes the unit. */
class OlvexHidManager : private HidManager,
                        public HidDevice::Listener,
                        public juce::AsyncUpdater
{
public:
    /** One row of a list handed out by getConnectionList(). */
    struct ConnectionStatus
    {
        /** busy: opening, closing, probing, held by an instance, or unreachable (the unit can't
           be opened: no permission yet, report sizes this transport can't use). An unreachable
           unit that was never probed shows as busy with id -1, like one waiting for its probe:
           nothing in the row invites a connection, and it needs none to tell it apart. */
        enum Status
        {
            busy = 0,
            connected = 1,
            free = 2
        };

        int id = -1;   ///< the unit number; -1 while not probed
        int status = busy;
        HidDevice::Listener* bridge = nullptr;   ///< the holder, or nullptr
    };

    struct ConnectionListListener
    {
        virtual ~ConnectionListListener() = default;
        virtual void connectionListChanged() = 0;
    };

    /** One entry of the connection list. The unit is named by its identity, so an entry whose
        unit has gone finds nothing rather than a unit that took its place. */
    struct HardwareConnection
    {
        juce::uint64 hidDevice = 0;
        HidDevice::Listener* user = nullptr;
        bool stale = false;
        /** The probe has read this unit's number (a number can be negative, so -1 can't say it). */
        bool probed = false;
        /** When the probe last found the unit unreachable (the manager's clock); nothing until then. */
        std::optional<juce::uint32> failedAt;
        /** The unit's state when the listeners were last told of it (a unit closing after its
            probe, say, becomes free: a row's status changes without a holder changing). */
        int toldState = -1;
    };

    /** One plug-in instance's choice of unit: the number it has stored ("CONNECTED DEV SN", 0
        for none), whether it wants a unit ("SHOULD BE CONNECTED") and which unit it holds.
        Each instance keeps one for its whole life, manager or none, so that the choices of all
        live instances of the process are known in one place: a unit listed free because its
        holder has not yet reclaimed it (after a replug, or before that instance's first tick)
        is not taken by an instance that has stored no number, nor by one that stored the same
        number (a copy of the holder's state). Any thread: a load stores its choice on the
        host's thread. The lock behind it is taken last and only around these fields. */
    class UnitChoice
    {
    public:
        UnitChoice();
        ~UnitChoice();

        /** A choice that leaves the held unit (another number, or no unit wanted) ends the hold. */
        void set (int storedNumber, bool wantsUnit);

        /** This instance claims the unit with this number, or its user chose it: it holds the
            unit from now on, in place of any other instance, for as long as its choice stays on
            that unit, the unit's absences included. Nothing while its choice is not that unit. */
        void hold (int unitNumber);

        /** Another live instance has stored this number and wants a unit. */
        bool isStoredByAnother (int unitNumber) const;

        /** Another live instance holds the unit with this number (see hold). */
        bool isHeldByAnother (int unitNumber) const;

    private:
        int number = 0;
        bool wanted = false;
        int held = 0;   ///< the number of the unit held, 0 for none

        JUCE_DECLARE_NON_COPYABLE (UnitChoice)
    };

    ~OlvexHidManager() override;

    //==============================================================================
    /** Takes the process-wide manager and counts the caller as one of its users. */
    static OlvexHidManager* addUser();

    /** Drops one use; the last user deletes the manager, which stops its HID thread. */
    static void releaseUser (OlvexHidManager* manager);

    /** Which platform the next process-wide manager runs on; by default the Linux hidraw units.
        Takes effect only while no process-wide manager exists. */
    using PlatformFactory = std::function<std::unique_ptr<HidPlatform>()>;
    static void setPlatformFactory (PlatformFactory factory);

    //==============================================================================
    /** A fresh list, one row per listed unit that is still attached, in list order. */
    std::unique_ptr<juce::OwnedArray<ConnectionStatus>> getConnectionList();

    /** Releases the unit that bridge holds; the bridge hears hidConnectionCallback (false) at once. */
    void disconnect (HidDevice::Listener* bridge);

    /** Any thread (an instance may go on the host's thread); listeners are called on the
        message thread, and one removed is never called after its removal has returned. */
    void addConnectionListListener (ConnectionListListener* listener);
    void removeConnectionListListener (ConnectionListListener* listener);

    using HidManager::deviceLock;
    using HidManager::findDevice;
    using HidManager::requestPass;

    /** Guarded by deviceLock. */
    juce::OwnedArray<HardwareConnection> connections;

    void handleAsyncUpdate() override;

private:
    /** Tests reach inside through this one point (its header is beside the tests). */
    friend struct HidManagerTestAccess;

    static constexpr const char* threadName = "QuelloHidThread";
    static constexpr std::uint16_t unitVendorId = 0x04D8;
    static constexpr std::uint16_t unitProductId = 0x5A17;

    /** Milliseconds, counting up and wrapping; the millisecond counter unless a test gives its own. */
    using Clock = std::function<juce::uint32()>;

    /** How long a unit that could not be opened rests before its probe is tried again. */
    static constexpr juce::uint32 unreachableRetryMs = 1000;

    /** The line added to the report of a unit whose node may not be opened. */
    static constexpr const char* accessHint = "to use the KR Olvex unit, install the udev rule resources/udev/70-korrin-olvex.rules (see README.md) and plug the unit in again";

    /** A manager of its own on the given platform; the thread starts when it is fully built. */
    explicit OlvexHidManager (std::unique_ptr<HidPlatform> platform, Clock clock = {});

    /** The process-wide manager, created on first use; nullptr when asked from inside its own
        construction. */
    static OlvexHidManager* getInstance();

    /** deviceLock held: starts the probe of the next unit without a number, unless one runs. */
    void checkSerialNumbers();

    /** Message thread (under the holder's lock for the process-wide manager). */
    int users = 0;

    // HidDevice::Listener: the probe.
    void hidDeviceReceiveCallback (char* in, int length, char*& out, int& outLength) override;
    void hidConnectionCallback (bool connected) override;

    void refresh();
    HardwareConnection* probingEntry() const;
    /** deviceLock held: with no probe under way, an unprobed unit that could not be opened and
        waits out its rest before the next attempt. */
    HardwareConnection* restingEntry() const;
    void endProbe (HardwareConnection& entry, HidDevice* device);
    void afterPass() override;
    bool wantsPasses() const override;

    const Clock clock;

    /** Held while the listeners are told, so that a removal waits for a call under way. */
    juce::CriticalSection listenersLock;
    juce::Array<ConnectionListListener*> connectionListListeners;

    JUCE_DECLARE_NON_COPYABLE (OlvexHidManager)
};
