/*
 * Checks the text each automatable parameter shows for normalised values, the snapshot-number text
 * for all 32 exact values, and the clamping of values outside 0..1. It also checks the catalogue's
 * names and defaults, and the initial values and kinds of the non-automatable entries. text
 * fetches a parameter's float-to-text function by index and applies it, so every case goes through
 * one formatter per parameter.
 */
#include <gtest/gtest.h>
#include "plugin/ParamsManager.h"

#include <limits>

namespace
{
juce::String text (int index, float v)
{
    return OlvexParamsManager::getFloatToTextFunction (index) (v);
}

struct TextCase
{
    int index;
    float value;
    const char* text;
};
}

TEST (ParamCatalogue, ValueTexts)
{
    // Each row traces one mapping: index 1 spans 0 to +20 dB, so 0.0125 gives 0.25 dB, shown as
    // +0.3; index 5 spans 0 to 1300 ms and truncates, so 649.99/1300 gives 649; index 11 gives
    // 2.49 for 0.0249, which rounds to 0 and reads 1 %; index 18 multiplies by 31, truncates and
    // adds 1, so 0.999 gives 30.969, then 31.
    const TextCase cases[] = {
        // on/off, 0.5 itself is off
        { 0, 0.0f, "OFF" },
        { 0, 0.5f, "OFF" },
        { 0, 0.5001f, "ON" },
        { 0, 1.0f, "ON" },
        { 4, 0.6f, "ON" },
        { 6, 0.4f, "OFF" },
        { 8, 1.0f, "ON" },
        { 10, 0.5f, "OFF" },
        { 14, 0.51f, "ON" },
        // input level: sign only above 0, halves round up
        { 1, 0.0f, "0.0 dB" },
        { 1, 0.5f, "+10.0 dB" },
        { 1, 0.0125f, "+0.3 dB" },
        { 1, 1.0f, "+20.0 dB" },
        { 1, 0.0025f, "+0.0 dB" },
        { 1, 0.001f, "+0.0 dB" },
        // output level
        { 2, 0.0f, "-15.0 dB" },
        { 2, 0.5f, "-5.0 dB" },
        { 2, 1.0f, "+5.0 dB" },
        { 2, 0.75f, "0.0 dB" },
        { 2, 0.8f, "+1.0 dB" },
        { 2, 0.7f, "-1.0 dB" },
        { 2, 0.7475f, "-0.1 dB" },
        // attack
        { 3, 1.0f, "250.0 ms" },
        { 3, 0.06f, "15.0 ms" },
        { 3, 0.0f, "0.0 ms" },
        { 3, 0.001f, "0.3 ms" },
        // release truncates
        { 5, 0.0f, "0 ms" },
        { 5, 1.0f, "1300 ms" },
        { 5, 0.5f, "650 ms" },
        { 5, 6.0f / 13.0f, "600 ms" },
        { 5, 649.99f / 1300.0f, "649 ms" },
        // clipper amount
        { 7, 0.06f, "6 %" },
        { 7, 0.0f, "0 %" },
        { 7, 1.0f, "100 %" },
        { 7, 0.005f, "1 %" },
        { 7, 0.004f, "0 %" },
        // width
        { 9, 0.0f, "-8.0 dB" },
        { 9, 1.0f, "+8.0 dB" },
        { 9, 0.5f, "0.0 dB" },
        { 9, 0.4999f, "-0.0 dB" },
        { 9, 0.75f, "+4.0 dB" },
        // percent in steps of 5
        { 11, 0.0f, "1 %" },
        { 11, 0.0249f, "1 %" },
        { 11, 0.025f, "5 %" },
        { 11, 0.45f, "45 %" },
        { 12, 0.55f, "55 %" },
        { 15, 0.3f, "30 %" },
        { 16, 0.1f, "10 %" },
        { 16, 1.0f, "100 %" },
        // frequency
        { 13, 0.0f, "35 Hz" },
        { 13, 0.5f, "1250 Hz" },
        { 13, 1.0f, "23000 Hz" },
        { 13, 19.0f / 31.0f, "4000 Hz" },
        { 13, 0.613f, "4000 Hz" },
        { 17, 0.065f, "56 Hz" },
        // snapshot number
        { 18, 0.0f, "1" },
        { 18, 1.0f, "32" },
        { 18, 0.999f, "31" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (text (c.index, c.value), juce::String (c.text)) << "index " << c.index << " value " << c.value;
}

TEST (ParamCatalogue, EverySnapshotValueNamesItsSnapshot)
{
    // Each exact snapshot value n/31 must name snapshot n + 1, e.g. 19/31 reads 20, so no exact
    // value falls to the snapshot below.
    for (int n = 0; n < 32; ++n)
        EXPECT_EQ (text (18, (float) n / 31.0f), juce::String (n + 1));
}

TEST (ParamCatalogue, TextsOfValuesAHostMaySendOutsideTheRangeAreThoseOfTheNearestEnd)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    // NaN, -inf and anything below 0 read like the 0 end; +inf and huge values read like the 1
    // end, for each automatable parameter.
    for (int i = 0; i < ParamData::numAutomatableParams; ++i)
    {
        EXPECT_EQ (text (i, nan), text (i, 0.0f)) << i;
        EXPECT_EQ (text (i, -inf), text (i, 0.0f)) << i;
        EXPECT_EQ (text (i, -3.0f), text (i, 0.0f)) << i;
        EXPECT_EQ (text (i, inf), text (i, 1.0f)) << i;
        EXPECT_EQ (text (i, 1e30f), text (i, 1.0f)) << i;
    }
}

TEST (ParamCatalogue, NamesDefaultsAndInitialTypes)
{
    using namespace ParamData;

    // Indexed like the parameters; the fixed array size makes the compiler reject a list longer
    // than numAutomatableParams.
    const char* const defaultTexts[numAutomatableParams] = {
        "ON", "0.0 dB", "0.0 dB", "15.0 ms", "OFF", "600 ms", "OFF", "6 %", "OFF", "0.0 dB",
        "OFF", "45 %", "55 %", "4000 Hz", "OFF", "30 %", "10 %", "56 Hz", "1"
    };

    for (int i = 0; i < numAutomatableParams; ++i)
        EXPECT_EQ (text (i, paramDefault[i]), juce::String (defaultTexts[i])) << paramName[i];

    EXPECT_EQ (juce::String (paramName[8]), "MS PROCESSING");
    EXPECT_EQ (paramDefault[release], 6.0f / 13.0f);
    EXPECT_EQ (juce::String (naParamName[grMeterZoom]), "GR METER ZOOM");
    EXPECT_EQ ((int) NotAutomatableParamEnum::numNotAutomatableParams, 35);

    // Initial values are checked for their var kind as well, so bool, int, int64 and double
    // entries are told apart, not only compared by value.
    EXPECT_TRUE (naParamInitialValue (isConnected).isBool());
    EXPECT_TRUE (naParamInitialValue (historyGraphShowLevel).isInt());
    EXPECT_EQ ((int) naParamInitialValue (historyGraphLength), 200);
    EXPECT_EQ ((int) naParamInitialValue (meterFrameNo), -1);
    EXPECT_EQ ((int) naParamInitialValue (kMeterHoldTime), 1);
    EXPECT_TRUE (naParamInitialValue (meterPeakL).isDouble());
    EXPECT_EQ ((double) naParamInitialValue (meterRmsMonoPh), -144.0);
    EXPECT_TRUE (naParamInitialValue (connectedDevSn).isInt64());
    EXPECT_TRUE ((bool) naParamInitialValue (shouldBeConnected));
}
