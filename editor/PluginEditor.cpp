#include "PluginEditor.h"

OlvexAudioProcessorEditor::OlvexAudioProcessorEditor (OlvexPluginInstance& p, OlvexParamsManager& pm)
    : juce::AudioProcessorEditor (p), plugin (p), params (pm)
{
    setResizable (true, false);
    setResizeLimits (1, 1, 1 << 15, 1 << 15);
    setSize (defaultWidth, defaultHeight);
}

OlvexAudioProcessorEditor::~OlvexAudioProcessorEditor() = default;

void OlvexAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}
