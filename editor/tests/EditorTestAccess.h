/*
 * Static forwarders that let tests reach the editor's private child components, state queries and
 * callbacks, presumably through friendship granted by the editor. Each method takes the editor
 * explicitly and forwards one member or call, so tests can drive the snapshot bar, the menu bar
 * and the registry's listener callbacks directly.
 */
#pragma once

#include "editor/PluginEditor.h"

/** What tests and benchmarks reach inside the plug-in window for. */
struct EditorTestAccess
{
    using Editor = OlvexAudioProcessorEditor;

    /* Returned references point into the editor itself and are valid only while that editor
       exists. */
    static MeteringComponent& meteringComponent (Editor& e) noexcept { return e.meteringComponent; }
    static LimiterComponent& limiterComponent (Editor& e) noexcept { return e.limiterComponent; }
    static ColorComponent& colorComponent (Editor& e) noexcept { return e.colorComponent; }
    static SwitchComponent& switchComponent (Editor& e) noexcept { return e.switchComponent; }
    static MainMenu& mainMenu (Editor& e) noexcept { return e.mainMenu; }
    static KrSnapshotsAnimated& snapshots (Editor& e) noexcept { return e.snapshots; }
    static KorrinLookAndFeel& lookAndFeel (Editor& e) noexcept { return e.lookAndFeel; }

    static int getShownSnapshot (const Editor& e) noexcept { return e.getShownSnapshot(); }
    static int getStatusTextX (const Editor& e) { return e.getStatusTextX(); }
    static bool isSnapshotBarClosed (const Editor& e) noexcept { return e.isSnapshotBarClosed(); }

    /** What the snapshot bar and the menu bar call. */
    static void selectSnapshot (Editor& e, int n) { e.selectSnapshot (n); }
    static void snapshotBarStateChanged (Editor& e) { e.snapshotBarStateChanged(); }
    static void toggleSnapshotBar (Editor& e) { e.toggleSnapshotBar(); }

    /** What the registry calls. */
    static void paramValueChanged (Editor& e, int index, float value) { e.paramValueChanged (index, value); }
    static void nonAutomatableParamValueChanged (Editor& e, int index, juce::var value)
    {
        e.nonAutomatableParamValueChanged (index, std::move (value));
    }
};
