#pragma once

#include "ParamsManager.h"

class OlvexHidManager;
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

    void getStateInformation (juce::MemoryBlock& destData) override;
    void getCurrentProgramStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    void setCurrentProgramStateInformation (const void* data, int sizeInBytes) override;

    /** The connect timer (1000 ms): while a unit is wanted and none is linked, claims the unit
        whose number is stored, or the only unit no instance holds, and stores its number; with
        no number stored and a choice to make, asks for the device selector. */
    void timerCallback() override;

    /** HID thread: the linked unit closed. "IS CONNECTED" is cleared and the connect timer
        starts again. */
    void linkLost();

    /** Takes resetPreset, revertHardwareSettings, showDeviceSelector and the two preset-file
        commands; any other command is dropped. */
    void commandFallback (std::unique_ptr<KrCommand> command) override;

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
        extension the chosen name has, never leaving a truncated file behind; loading reads
        what setStateInformation reads. False when nothing was written or loaded. */
    bool savePresetFile (const juce::File& chosen);
    bool loadPresetFile (const juce::File& file);

    /** Asks the user for a file and calls back with it (not called when cancelled). Normally
        the system's file chooser on the desktop for "*.krrp"; tests put their own here. */
    using PresetChooser = std::function<void (const juce::String& title, int flags,
                                              std::function<void (const juce::File&)> onChosen)>;
    PresetChooser choosePresetFile;

    /** The chooser of the last preset command, while one is open. */
    std::unique_ptr<juce::FileChooser> fileChooser;

    static constexpr const char* presetExtension = ".krrp";
    static constexpr int saveChooserFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::warnAboutOverwriting;
    static constexpr int loadChooserFlags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

    OlvexParamsManager& olvexParams;
    AsyncNaParam isConnectedUpdater;
    /** The process-wide unit manager, shared by every instance and counted by its users. */
    OlvexHidManager* hidManager = nullptr;
    /** The link to the unit this instance claimed, from the claim until the next claim, the
        device selector or the end of the instance; an unplugged unit leaves it idle. Message
        thread (or a state call that holds it parked). */
    std::unique_ptr<OlvexHidBridge> hidBridge;

    static constexpr int connectTimerMs = 1000;

private:
    /** The next connect attempt is due connectTimerMs from now, by kr::clock. */
    void startConnectTimer();
    std::atomic<juce::int64> nextConnectAttemptMs { 0 };

    static std::unique_ptr<KrParamsManager> createParamsManager (OlvexPluginInstance& instance);
    /** What setStateInformation and a preset file load do; false when the bytes hold no chunk. */
    bool loadChunk (const void* data, size_t size);
    void launchSystemFileChooser (const juce::String& title, int flags, std::function<void (const juce::File&)> onChosen);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OlvexPluginInstance)
};
