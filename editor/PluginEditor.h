#pragma once

#include <kr_gui/kr_gui.h>
#include "plugin/PluginInstance.h"
#include "editor/KorrinLookAndFeel.h"
#include "metering/MeteringComponent.h"

/** The plug-in window: meters, control panels, switch column, menu bar, snapshot bar and the
    status strip along the bottom edge.

    The limiter panel, colour panel, switch column, menu bar and snapshot bar are empty
    components of their final bounds until they are built; the snapshot bar therefore stays
    closed for now. */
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

    using KrParamsManager::AutomatableParamListener::paramValueChanged;
    void paramValueChanged (int index, float value) override;
    void nonAutomatableParamValueChanged (int index, juce::var value) override;

    /** The snapshot bar's choice of snapshot n (0..31): one gesture on "SNAPSHOTS" with n / 31,
        the editor as source. */
    void selectSnapshot (int n);

    /** The snapshot bar has started opening or has closed: show it and size the window. */
    void snapshotBarStateChanged();

    bool isSnapshotBarClosed() const noexcept { return true; }

    /** Where the status strip's "connected" / "disconnected" starts. */
    int getStatusTextX() const;

    /** The snapshot the bar shows as chosen (its button switched on). */
    int getShownSnapshot() const noexcept { return shownSnapshot; }

    static constexpr int defaultWidth = 752;
    static constexpr int defaultHeight = 645;
    static constexpr int heightWithSnapshotBar = 715;
    static constexpr int snapshotBarHeight = 70;
    static constexpr int menuBarHeight = 25;

    OlvexParamsManager& params;
    MeteringComponent meteringComponent;
    juce::Component limiterComponent;
    juce::Component colorComponent;
    juce::Component switchComponent;
    juce::Component mainMenu;
    juce::Component snapshots;
    KorrinLookAndFeel lookAndFeel;
    juce::Image logo;
    const int bottomBarHeight = 20;

private:
    void refreshFromRegistry();
    void removeHostWindowFromDesktop();

    int shownSnapshot = 0;
    /** The desktop window the host's client put this editor in (last seen top-level parent). */
    juce::Component::SafePointer<juce::Component> hostWindow;
    KrMessageThreadHandOver handOver { [this] { refreshFromRegistry(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OlvexAudioProcessorEditor)
};
