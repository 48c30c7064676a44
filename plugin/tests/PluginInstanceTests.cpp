/*
 * Checks a newly built instance: its host parameters match the registry one for one with the
 * catalogue's names and defaults, and its buses, program handling and MIDI flags are as expected.
 * It also checks that processBlock passes audio through bit for bit, and that updates still queued
 * when an instance ends do no harm.
 */
#include <gtest/gtest.h>
#include "plugin/PluginInstance.h"
#include "plugin/tests/PluginInstanceTestAccess.h"
#include "support/MessagePump.h"

TEST (PluginInstance, FreshInstanceHoldsTheWholeParameterSetWithDefaults)
{
    OlvexPluginInstance plugin;
    auto& registry = PluginInstanceTestAccess::params (plugin);

    EXPECT_EQ (plugin.getName(), "KR Olvex");
    ASSERT_EQ (plugin.getParameters().size(), ParamData::numAutomatableParams);
    ASSERT_EQ (registry.getNumAutomatableParams(), ParamData::numAutomatableParams);
    ASSERT_EQ (registry.getNumNonAutomatableParams(), ParamData::numNonAutomatableParams);

    for (int i = 0; i < ParamData::numAutomatableParams; ++i)
    {
        auto* p = plugin.getParameters()[i];
        // The host list is in registry order: host parameter i is the registry's own dawParameter
        // for index i.
        EXPECT_EQ (p, registry.getAutomatableParam (i).dawParameter) << "host index " << i;
        EXPECT_EQ (p->getName (100), ParamData::paramName[i]);
        EXPECT_EQ (p->getValue(), ParamData::paramDefault[i]);
        EXPECT_EQ (p->getDefaultValue(), ParamData::paramDefault[i]);
        EXPECT_EQ (registry.getParamValue (i), ParamData::paramDefault[i]);
        // The host parameter is the first listener of each registry parameter.
        EXPECT_EQ (registry.getAutomatableParam (i).listeners.front(), registry.getAutomatableParam (i).dawParameter);
    }

    for (int i = 0; i < ParamData::numNonAutomatableParams; ++i)
        EXPECT_EQ (registry.getNonAutomatableParamValue (i), ParamData::naParamInitialValue (i)) << ParamData::naParamName[i];

    EXPECT_EQ (plugin.getTotalNumInputChannels(), 2);
    EXPECT_EQ (plugin.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (plugin.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (plugin.getBus (false, 0)->getName(), "Output");
    EXPECT_FALSE (plugin.acceptsMidi());
    EXPECT_TRUE (plugin.producesMidi());
    EXPECT_EQ (plugin.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (plugin.supportsDoublePrecisionProcessing());
}

TEST (PluginInstance, ProgramZeroIsTheOnlyOneAndCannotBeRenamed)
{
    OlvexPluginInstance plugin;
    EXPECT_EQ (plugin.getNumPrograms(), 1);
    // Asking for any other program leaves program 0 selected.
    plugin.setCurrentProgram (3);
    EXPECT_EQ (plugin.getCurrentProgram(), 0);
    plugin.changeProgramName (0, "mine");
    EXPECT_EQ (plugin.getProgramName (0), "");
}

TEST (PluginInstance, ProcessBlockLeavesTheAudioUntouched)
{
    OlvexPluginInstance plugin;
    plugin.prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::Random random (42);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

    // A NaN and the smallest denormal check that odd samples are not rewritten; memcmp below
    // compares bits, because EXPECT_EQ on a NaN fails even when it is untouched.
    buffer.setSample (0, 7, std::numeric_limits<float>::quiet_NaN());
    buffer.setSample (1, 9, std::numeric_limits<float>::denorm_min());

    juce::AudioBuffer<float> copy (buffer);
    juce::MidiBuffer midi;

    // All 19 parameters are moved well off their defaults, so no setting may alter the audio.
    for (int i = 0; i < 19; ++i)
        plugin.getParameters()[i]->setValue (0.9f);

    plugin.processBlock (buffer, midi);

    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (std::memcmp (buffer.getReadPointer (ch), copy.getReadPointer (ch), 512 * sizeof (float)), 0);

    // producesMidi is true, yet this block writes no MIDI.
    EXPECT_TRUE (midi.isEmpty());
}

TEST (PluginInstance, UpdatesStillQueuedWhenTheInstanceEndsAreDropped)
{
    {
        OlvexPluginInstance plugin;
        // Both changes post work to the message loop, and the scope closes before any of it runs.
        plugin.getParameters()[1]->setValue (0.5f);
        PluginInstanceTestAccess::isConnectedUpdater (plugin).setAndTrigger (false);
    }

    krtest::pumpPending();   // what was posted may not reach a registry that is gone
    // The test fails only if running the dropped work crashes.
    SUCCEED();
}
