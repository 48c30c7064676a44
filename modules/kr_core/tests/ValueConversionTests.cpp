#include <gtest/gtest.h>
#include <kr_core/kr_core.h>

#include <limits>

TEST (ValueConversions, OneDecimalRoundsHalvesAwayFromZeroAndKeepsTheSignOfZero)
{
    const std::pair<double, const char*> cases[] = {
        { 0.25, "0.3" }, { 0.0, "0.0" }, { -0.04, "-0.0" }, { -0.05, "-0.1" }, { 10.0, "10.0" },
        { -15.0, "-15.0" }, { 249.96, "250.0" }, { 1.45, "1.5" }, { -7.95, "-8.0" }, { 0.049, "0.0" },
        { 1.0e30, "100000000000000000.0" }, { -1.0e30, "-100000000000000000.0" },
    };

    for (auto [x, text] : cases)
        EXPECT_EQ (kr::formatOneDecimal (x), juce::String (text)) << x;
}

TEST (ValueConversions, ClampsAreDefinedForEveryFloat)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    EXPECT_EQ (kr::clampUnit (nan), 0.0f);
    EXPECT_EQ (kr::clampUnit (inf), 1.0f);
    EXPECT_EQ (kr::clampUnit (-inf), 0.0f);
    EXPECT_EQ (kr::clampUnit (0.3f), 0.3f);

    EXPECT_EQ (kr::truncToIntClamped (nan, 2, 9), 2);
    EXPECT_EQ (kr::truncToIntClamped (1e300, 2, 9), 9);
    EXPECT_EQ (kr::truncToIntClamped (-1e300, 2, 9), 2);
    EXPECT_EQ (kr::truncToIntClamped (5.99, 2, 9), 5);

    EXPECT_EQ (kr::varToIntClamped (juce::var (std::numeric_limits<double>::quiet_NaN()), 100, 500, 200), 200);
    EXPECT_EQ (kr::varToIntClamped (juce::var ((juce::int64) 1 << 40), 100, 500, 200), 500);
    EXPECT_EQ (kr::varToIntClamped (juce::var ("abc"), 100, 500, 200), 200);
    EXPECT_EQ (kr::varToIntClamped (juce::var (250.7), 100, 500, 200), 250);
    EXPECT_EQ (kr::varToIntClamped (juce::var(), 0, 2, 1), 1);
}

TEST (ValueConversions, EverySnapshotNumberSurvivesItsOwnNormalisedValue)
{
    for (int n = 0; n < 32; ++n)
        EXPECT_EQ (kr::snapshotNumberFromValue ((float) n / 31.0f), n) << n;

    EXPECT_EQ (kr::snapshotNumberFromValue (0.999f), 30);
    EXPECT_EQ (kr::snapshotNumberFromValue (0.01f), 0);
    EXPECT_EQ (kr::snapshotNumberFromValue (7.0f), 31);
    EXPECT_EQ (kr::snapshotNumberFromValue (-2.0f), 0);
    EXPECT_EQ (kr::snapshotNumberFromValue (std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ (kr::snapshotNumberFromValue (-std::numeric_limits<float>::infinity()), 0);
}
