#include "ParamsManager.h"

namespace
{
    // All products and sums below are single precision on purpose: the texts are defined by
    // float arithmetic with truncation.
    juce::String onOffText (float v)
    {
        return v > 0.5f ? "ON" : "OFF";
    }

    juce::String decibelText (float x, bool plusSign)
    {
        return (plusSign ? "+" : "") + kr::formatOneDecimal ((double) x) + " dB";
    }

    juce::String inputLevelText (float v)
    {
        return decibelText (v * 20.0f, v > 0.0f);
    }

    juce::String outputLevelText (float v)
    {
        return decibelText (v * 20.0f - 15.0f, v > 0.75f);
    }

    juce::String attackText (float v)
    {
        return kr::formatOneDecimal ((double) (v * 250.0f)) + " ms";
    }

    juce::String releaseText (float v)
    {
        return juce::String (kr::truncToIntClamped (v * 1300.0f, 0, 1300)) + " ms";
    }

    juce::String clipperAmountText (float v)
    {
        return juce::String (kr::truncToIntClamped (v * 100.0f + 0.5f, 0, 100)) + " %";
    }

    juce::String widthText (float v)
    {
        return decibelText (v * 16.0f - 8.0f, v > 0.5f);
    }

    juce::String percentStepText (float v)
    {
        if ((double) v < 0.025)
            return "1 %";

        return juce::String (kr::truncToIntClamped (v * 20.0f + 0.5f, 0, 20) * 5) + " %";
    }

    const char* const frequencyList = "35\n45\n56\n67\n83\n100\n130\n160\n200\n300\n440\n560\n700\n900\n1050\n"
                                      "1250\n1500\n2000\n3000\n4000\n5000\n6000\n7000\n8500\n10000\n11500\n"
                                      "13500\n15000\n17000\n19000\n21000\n23000";

    juce::String frequencyText (float v)
    {
        static const juce::StringArray lines = juce::StringArray::fromLines (frequencyList);
        const auto last = lines.size() - 1;
        const auto position = kr::truncToIntClamped (v * (float) last, 0, last);
        return lines[position] + " Hz";
    }

    juce::String snapshotNumberText (float v)
    {
        return juce::String (kr::snapshotNumberFromValue (v) + 1);
    }

    template <juce::String (*format) (float)>
    juce::String clamped (float v)
    {
        return format (kr::clampUnit (v));
    }
}

OlvexParamsManager::OlvexParamsManager (OlvexPluginInstance& pluginToUse) : plugin (pluginToUse) {}

OlvexParamsManager::~OlvexParamsManager() = default;

KrDawParameter::TextFunction OlvexParamsManager::getFloatToTextFunction (int index)
{
    using namespace ParamData;

    switch (index)
    {
        case engage: case iRelease: case clippingEngage: case msProcessing: case oddEngage: case evenEngage:
            return clamped<onOffText>;
        case inputLevel:      return clamped<inputLevelText>;
        case outputLevel:     return clamped<outputLevelText>;
        case attack:          return clamped<attackText>;
        case release:         return clamped<releaseText>;
        case veltrix:         return clamped<clipperAmountText>;
        case width:           return clamped<widthText>;
        case oddDrive: case oddAmount: case evenDrive: case evenAmount:
            return clamped<percentStepText>;
        case oddFrequency: case evenFrequency:
            return clamped<frequencyText>;
        case snapshots:       return clamped<snapshotNumberText>;
        default:              return [] (float) { return juce::String(); };
    }
}
