#pragma once

#include <kr_gui/kr_gui.h>
#include "plugin/PluginInstance.h"
#include "editor/KorrinLookAndFeel.h"
#include "editor/MainMenu.h"
#include "metering/MeteringComponent.h"
#include "editor/LimiterComponent.h"
#include "editor/ColorComponent.h"
#include "editor/SwitchComponent.h"

/** The plug-in window: meters, control panels, switch column, menu bar, snapshot bar and the
    status strip along the bottom edge. */
class OlvexAudioProcessorEditor : public juce::AudioProcessorEditor,
                                  public KrParamsManager::AutomatableParamListener,
                                  public KrParamsManager::NonAutomatableParamListener
{
public:
    OlvexAudioProcessorEditor (OlvexPluginInstance& processor, OlvexParamsManager& params);
    ~OlvexAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void parentHierarchyChanged() override;

private:
    /** Tests reach inside through this one point (its header is beside the tests). */
    friend struct EditorTestAccess;

    using KrParamsManager::AutomatableParamListener::paramValueChanged;
    void paramValueChanged (int index, float value) override;
    void nonAutomatableParamValueChanged (int index, juce::var value) override;

    /** The snapshot bar's choice of snapshot n (0..31): one gesture on "SNAPSHOTS" with n / 31,
        the editor as source. */
    void selectSnapshot (int n);

    /** The snapshot bar has started opening or has closed: show it, size the window and lay
        it out. */
    void snapshotBarStateChanged();

    /** The menu bar's snapshot-bar button: a closed bar is asked to open, a bar in any other
        state to close, both sliding. */
    void toggleSnapshotBar();

    bool isSnapshotBarClosed() const noexcept { return snapshots.getState() == KrSnapshotsAnimated::closed; }

    /** Where the status strip's "connected" / "disconnected" starts. */
    int getStatusTextX() const;

    /** The snapshot the bar shows as chosen (its button switched on), or -1. */
    int getShownSnapshot() const noexcept;

    static constexpr int defaultWidth = 752;
    static constexpr int defaultHeight = 645;
    static constexpr int heightWithSnapshotBar = 715;
    static constexpr int snapshotBarHeight = 70;
    static constexpr int menuBarHeight = 25;

    OlvexParamsManager& params;

    /** This window's look, set on the editor, so its menus, panel and boxes take it from here;
        built first and gone last, so nothing of the window outlives it. */
    KorrinLookAndFeel lookAndFeel;

    /** The process-wide default while any window is open, for what has no window of its own
        and for the typeface of every text (fonts ask the default look-and-feel). Shared by all
        windows: closing one leaves the others' look alone, the last one takes it away. */
    juce::SharedResourcePointer<KorrinLookAndFeel> sharedLookAndFeel;

    MeteringComponent meteringComponent;
    LimiterComponent limiterComponent;
    ColorComponent colorComponent;
    SwitchComponent switchComponent;
    MainMenu mainMenu;
    KrSnapshotsAnimated snapshots;
    juce::Image logo;
    const int bottomBarHeight = 20;

    void refreshFromRegistry();
    void removeHostWindowFromDesktop();

    /** The desktop window the host's client put this editor in (last seen top-level parent). */
    juce::Component::SafePointer<juce::Component> hostWindow;
    KrMessageThreadHandOver handOver { [this] { refreshFromRegistry(); } };

    /** The keys the window does not use go to the host's window. */
    KrHostKeys hostKeys { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OlvexAudioProcessorEditor)
};
