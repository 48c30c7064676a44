/*
 * Static forwarders that give tests, benchmarks and fuzzers access to an instance's private
 * members and methods without widening the instance's own interface. The reference returns let a
 * caller replace the file chooser and the problem reporter with its own callbacks, or drive the
 * asynchronous connected flag directly.
 */
#pragma once

#include "plugin/PluginInstance.h"

/** What tests, benchmarks and fuzzers reach inside an instance for. */
struct PluginInstanceTestAccess
{
    using PresetChooser = OlvexPluginInstance::PresetChooser;

    /* The instance's connect-timer period, exposed as a compile-time constant. */
    static constexpr int connectTimerMs = OlvexPluginInstance::connectTimerMs;

    static OlvexParamsManager& params (OlvexPluginInstance& p) noexcept { return p.olvexParams; }
    static AsyncNaParam& isConnectedUpdater (OlvexPluginInstance& p) noexcept { return p.isConnectedUpdater; }
    /* Returned by reference, so a test can assign a callback that answers in place of a dialog. */
    static PresetChooser& choosePresetFile (OlvexPluginInstance& p) noexcept { return p.choosePresetFile; }
    static std::function<void (const juce::String&, const juce::String&)>& showPresetProblem (OlvexPluginInstance& p) noexcept { return p.showPresetProblem; }

    /** One tick of the connect timer, made now. */
    static void timerCallback (OlvexPluginInstance& p) { p.timerCallback(); }
    static bool useHidManager (OlvexPluginInstance& p) { return p.useHidManager(); }
    static bool isLoadAnnouncementPending (const OlvexPluginInstance& p) { return p.isLoadAnnouncementPending(); }
    static void beginLinkLoad (OlvexPluginInstance& p) { p.beginLinkLoad(); }
    static void endLinkLoad (OlvexPluginInstance& p) { p.endLinkLoad(); }
    static bool loadPresetFile (OlvexPluginInstance& p, const juce::File& file) { return p.loadPresetFile (file); }
};
