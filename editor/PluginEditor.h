#pragma once

#include "plugin/PluginInstance.h"

/** The plug-in window. */
class OlvexAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    OlvexAudioProcessorEditor (OlvexPluginInstance& plugin, OlvexParamsManager& params);
    ~OlvexAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;

    static constexpr int defaultWidth = 752;
    static constexpr int defaultHeight = 645;

private:
    OlvexPluginInstance& plugin;
    OlvexParamsManager& params;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OlvexAudioProcessorEditor)
};
