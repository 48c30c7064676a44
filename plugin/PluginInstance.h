#pragma once

#include "ParamsManager.h"

class OlvexHidManager;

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

    void timerCallback() override;

    OlvexParamsManager& olvexParams;
    AsyncNaParam isConnectedUpdater;
    /** The process-wide unit manager, shared by every instance and counted by its users. */
    OlvexHidManager* hidManager = nullptr;

    static constexpr int connectTimerMs = 1000;

private:
    static std::unique_ptr<KrParamsManager> createParamsManager (OlvexPluginInstance& instance);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OlvexPluginInstance)
};
