#pragma once

#include "ParamsManager.h"
#include "StateChunk.h"
#include "PresetDialogs.h"
#include "hardware/HidManager.h"

class OlvexHidBridge;

/** The audio processor the host talks to. */
class OlvexPluginInstance : public KrPluginInstance,
                            public juce::Timer,
                            public CommandManager
{
public:
    OlvexPluginInstance();
    ~OlvexPluginInstance() override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    /** The state calls run on whatever thread the host uses and never wait for the message
        thread: a save copies the snapshots and settings under the registry's data lock; a load
        stores its values there (getParameter and the next save show them when it returns),
        and listeners, the host and the unit hear of it on the message thread (at once when
        the load runs there). */
    void getStateInformation (juce::MemoryBlock& destData) override;
    void getCurrentProgramStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    void setCurrentProgramStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    /** The connection as the window sees it: the units with their states, the link status,
        connecting and disconnecting. The window talks to this alone, never to the unit manager
        or the bridge. The instance takes the manager when a window or a connect attempt first
        needs the list, and hands the manager's list changes on. The connect timer's requests
        for the device selector come as the command showDeviceSelector. Message thread. */
    struct UnitRow
    {
        enum Status
        {
            busy = 0,        ///< being opened, closed or probed, or unreachable
            connected = 1,   ///< held by an instance (this one when heldHere)
            free = 2
        };

        int id = -1;   ///< the unit number; -1 while not probed
        int status = busy;
        bool heldHere = false;
    };

    struct ConnectionListener
    {
        virtual ~ConnectionListener() = default;
        /** A unit was plugged, unplugged, probed, claimed or released. */
        virtual void connectionListChanged() {}
        /** "IS CONNECTED" changed. */
        virtual void linkStatusChanged (bool /*linked*/) {}
    };

    /** The listed units, in the manager's list order. */
    std::vector<UnitRow> getUnits();

    /** Listeners hear of list changes from the moment they are added, manager taken or not. */
    void addConnectionListener (ConnectionListener* listener);
    void removeConnectionListener (ConnectionListener* listener);

    bool isLinked() const;

    /** The device selector's CONNECT: a unit wanted, its number stored, the unit held now
        released and the chosen one claimed at once; this instance is the chosen unit's holder
        from now on, even where another instance held it. Only for a unit listed as free: for
        one that has gone (or was taken) meanwhile nothing changes, and false is returned. */
    bool connectToUnit (juce::int64 unitNumber);

    /** The device selector's DISCONNECT: no unit wanted, the held one released and no longer
        kept for this instance; the number stays stored. */
    void disconnectUnit();

    /** The connect timer's attempt, made now (the device selector's CONNECT does not wait for
        the next tick). */
    void connectNow();

    /** The next connect attempt is due connectTimerMs from now, by kr::clock. */
    void startConnectTimer();

    /** Message thread: the linked unit is released and its bridge deleted ("IS CONNECTED"
        becomes false at once). The timer is left as it is. */
    void releaseBridge();

    /** Takes resetPreset, revertHardwareSettings, showDeviceSelector and the two preset-file
        commands; any other command is dropped. */
    void commandFallback (std::unique_ptr<KrCommand> command) override;

    /** Message thread, when the window goes: the preset dialog is cancelled (nothing is
        written or loaded) and a message about a preset closed; a later command opens them
        again. */
    void closeWindowDialogs();

private:
    /** Tests reach inside through this one point (its header is beside the tests). */
    friend struct PluginInstanceTestAccess;

    /** Message thread: tells listeners of loads stored on another thread; what the posted
        message does. */
    void announceLoad();
    bool isLoadAnnouncementPending() const;

    /** The connect timer (1000 ms, started from the message thread just after construction):
        while a unit is wanted and none is linked, claims the unit
        whose number is stored unless another instance holds it, or the only unit no instance
        holds, and stores its number; with no number stored and a choice to make, asks for the
        device selector. The claimed unit is this instance's until its choice leaves it. */
    void timerCallback() override;

    /** HID thread: the linked unit closed. "IS CONNECTED" is cleared and the connect timer
        starts again. */
    void linkLost();

    /** The link to the unit around a load: before, the unit is ignored and what is pending is
        taken as sent; after, the next main frame is answered with every value that changed.
        The recall gives the unit back the settings it had when the link was made. Each does
        nothing while no unit is linked. */
    void beginLinkLoad();
    void endLinkLoad();
    void recallHardwareSettings();

    /** All parameters back to their defaults, "SNAPSHOTS" included. */
    void resetPreset();

    /** Preset files hold exactly the state chunk. Saving writes "<name>.krrp" whatever
        extension the chosen name has, never leaving a truncated file behind, and tells the user
        which file could not be written and why; loading reads what setStateInformation reads.
        False when nothing was written or loaded. */
    bool savePresetFile (const juce::File& chosen);
    bool loadPresetFile (const juce::File& file);

    /** Asks the user for a file and calls back with it (not called when cancelled). Normally
        the plug-in's file dialog for "*.krrp", on the desktop; tests put their own here. */
    using PresetChooser = std::function<void (const juce::String& title, int flags,
                                              std::function<void (const juce::File&)> onChosen)>;
    PresetChooser choosePresetFile;

    /** Tells the user why a chosen preset was not saved or loaded. Normally a message box over
        the open window; tests put their own here. */
    std::function<void (const juce::String& title, const juce::String& message)> showPresetProblem;

    /** The dialog of the last preset command, while one is open. */
    std::unique_ptr<PresetFileDialog> presetDialog;

    static constexpr int saveChooserFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                          | juce::FileBrowserComponent::warnAboutOverwriting;
    static constexpr int loadChooserFlags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

    OlvexParamsManager& olvexParams;
    AsyncNaParam isConnectedUpdater;

    /** Hands the manager's list changes and "IS CONNECTED" on to the connection listeners. */
    struct ConnectionRelay : OlvexHidManager::ConnectionListListener,
                             KrParamsManager::NonAutomatableParamListener
    {
        explicit ConnectionRelay (OlvexPluginInstance& o) : owner (o) {}
        void connectionListChanged() override;
        void nonAutomatableParamValueChanged (int index, juce::var value) override;
        OlvexPluginInstance& owner;
        /** Each listener may remove itself or another while it is told. */
        template <typename Call>
        void callListeners (Call&& call);
        std::vector<ConnectionListener*> listeners;
    };

    ConnectionRelay connectionRelay { *this };

    /** This instance's stored unit number, whether it wants a unit and which unit it holds,
        as every instance's connect tick sees them; kept up to date with "CONNECTED DEV SN" and
        "SHOULD BE CONNECTED", loads not yet announced included, and with its claims. */
    OlvexHidManager::UnitChoice unitChoice;

    struct UnitChoiceFollower : KrParamsManager::NonAutomatableParamListener
    {
        explicit UnitChoiceFollower (OlvexPluginInstance& o) : owner (o) {}
        void nonAutomatableParamValueChanged (int index, juce::var value) override;
        OlvexPluginInstance& owner;
    };

    UnitChoiceFollower unitChoiceFollower { *this };

    /** With the data lock held (any thread): unitChoice from the stored values and those of a
        load not yet announced. */
    void updateUnitChoiceLocked();

    /** Takes the process-wide unit manager and counts this instance as one of its users, once;
        the first connect tick that wants a unit calls it. False when there is none to take. */
    bool useHidManager();

public:
    // Kept in place among the private members: members are built and destroyed in this order.
    /** The process-wide unit manager, shared by every instance and counted by its users; none
        until the first connect tick. */
    OlvexHidManager* hidManager = nullptr;
    /** The link to the unit this instance claimed, from the claim until the next claim, the
        device selector or the end of the instance; an unplugged unit leaves it idle. Changed on
        the message thread under the data lock; a state load on the host's thread uses it under
        that lock. */
    std::unique_ptr<OlvexHidBridge> hidBridge;

private:
    static constexpr int connectTimerMs = 1000;

    /** Replaces the bridge under the data lock (a load on the host's thread may be using it);
        the old one is returned to be deleted outside the lock. */
    std::unique_ptr<OlvexHidBridge> exchangeBridge (std::unique_ptr<OlvexHidBridge> newBridge);

    /** Host thread or message thread, with the data lock held: the loaded snapshots, selection
        and values are stored, the settings kept for announceLoad. */
    void storeLoadedState (const OlvexStateChunk::Plan& plan);
    juce::var currentSettingLocked (int index) const;

    struct LoadAnnouncement : juce::AsyncUpdater
    {
        explicit LoadAnnouncement (OlvexPluginInstance& o) : owner (o) {}
        ~LoadAnnouncement() override { cancelPendingUpdate(); }
        void handleAsyncUpdate() override { owner.announceLoad(); }
        OlvexPluginInstance& owner;
    };

    // Under the data lock: what loads stored and announceLoad has still to tell.
    std::vector<std::pair<int, juce::var>> loadedSettings;
    bool announcementDue = false;
    int snapshotBeforeLoads = 0;   // selected before the first load not yet announced
    std::uint32_t loadCount = 0;
    OlvexHidBridge* bridgeInLoad = nullptr;
    LoadAnnouncement loadAnnouncement { *this };

    /** Starts the connect timer on the message thread, once, unless a tick that wanted a unit
        came first. */
    struct ConnectTimerStart : juce::AsyncUpdater
    {
        explicit ConnectTimerStart (OlvexPluginInstance& o) : owner (o) {}
        ~ConnectTimerStart() override { cancelPendingUpdate(); }
        void handleAsyncUpdate() override;
        OlvexPluginInstance& owner;
    };

    ConnectTimerStart connectTimerStart { *this };

    /** A manual clock moved on: the attempt made now if it has come due, rather than when the
        timer's real interval ends. */
    void connectIfDue();

    kr::clock::MessageThreadFollower connectClockFollower { [this] { connectIfDue(); } };
    bool hasTicked = false;   ///< a tick has stopped or restarted the timer; message thread

    std::atomic<juce::int64> nextConnectAttemptMs { 0 };

    static std::unique_ptr<KrParamsManager> createParamsManager (OlvexPluginInstance& instance);
    /** What setStateInformation and a preset file load do; false when the bytes hold no chunk. */
    bool loadChunk (const void* data, size_t size);
    void showPresetProblemBox (const juce::String& title, const juce::String& message);
    juce::Component::SafePointer<juce::Component> presetProblemBox;
    void launchPresetDialog (const juce::String& title, int flags, std::function<void (const juce::File&)> onChosen,
                             const juce::File& start = {});

    /** The preset dialog again, as another window's closing left it: that closing ends what
        is modal in the whole process, though it was not this window's. */
    struct PresetDialogReopen : juce::AsyncUpdater
    {
        explicit PresetDialogReopen (OlvexPluginInstance& o) : owner (o) {}
        ~PresetDialogReopen() override { cancelPendingUpdate(); }
        void handleAsyncUpdate() override;
        OlvexPluginInstance& owner;
        juce::String title;
        int flags = 0;
        juce::File start;
        std::function<void (const juce::File&)> onChosen;
    };

    PresetDialogReopen presetDialogReopen { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OlvexPluginInstance)
};
