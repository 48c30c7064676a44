/*
 * Pins down kr's numeric conversion helpers at their edges: rounding to one decimal, clamping
 * floats, doubles and juce::var values into ranges, mapping a normalised value to a snapshot
 * number, and reading a leading number from text. Each test feeds single or table-driven inputs,
 * including NaN, infinities, huge exponents, malformed UTF-8 and vars that hold no number, and
 * checks the exact result. The tests share no state.
 */
#include <gtest/gtest.h>
#include <kr_core/kr_core.h>

#include <limits>

TEST (ValueConversions, OneDecimalRoundsHalvesAwayFromZeroAndKeepsTheSignOfZero)
{
    // The nearest double to 1.45 lies just below the half, yet "1.5" is expected. 1e30 expects
    // seventeen digits, so large magnitudes come out capped rather than in full. -0.04 keeps its
    // minus sign.
    const std::pair<double, const char*> cases[] = {
        { 0.25, "0.3" },
        { 0.0, "0.0" },
        { -0.04, "-0.0" },
        { -0.05, "-0.1" },
        { 10.0, "10.0" },
        { -15.0, "-15.0" },
        { 249.96, "250.0" },
        { 1.45, "1.5" },
        { -7.95, "-8.0" },
        { 0.049, "0.0" },
        { 1.0e30, "100000000000000000.0" },
        { -1.0e30, "-100000000000000000.0" },
    };

    for (auto [x, text] : cases)
        EXPECT_EQ (kr::formatOneDecimal (x), juce::String (text)) << x;
}

TEST (ValueConversions, ClampsAreDefinedForEveryFloat)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    // NaN goes to the lower bound, and 5.99 truncates to 5 rather than rounding to 6.
    EXPECT_EQ (kr::clampUnit (nan), 0.0f);
    EXPECT_EQ (kr::clampUnit (inf), 1.0f);
    EXPECT_EQ (kr::clampUnit (-inf), 0.0f);
    EXPECT_EQ (kr::clampUnit (0.3f), 0.3f);

    EXPECT_EQ (kr::truncToIntClamped (nan, 2, 9), 2);
    EXPECT_EQ (kr::truncToIntClamped (1e300, 2, 9), 9);
    EXPECT_EQ (kr::truncToIntClamped (-1e300, 2, 9), 2);
    EXPECT_EQ (kr::truncToIntClamped (5.99, 2, 9), 5);

    // The last argument is returned for NaN, non-numeric text and a void var, while 2^40 clamps to
    // the upper bound 500.
    EXPECT_EQ (kr::varToIntClamped (juce::var (std::numeric_limits<double>::quiet_NaN()), 100, 500, 200), 200);
    EXPECT_EQ (kr::varToIntClamped (juce::var ((juce::int64) 1 << 40), 100, 500, 200), 500);
    EXPECT_EQ (kr::varToIntClamped (juce::var ("abc"), 100, 500, 200), 200);
    EXPECT_EQ (kr::varToIntClamped (juce::var (250.7), 100, 500, 200), 250);
    EXPECT_EQ (kr::varToIntClamped (juce::var(), 0, 2, 1), 1);
}

TEST (ValueConversions, EverySnapshotNumberSurvivesItsOwnNormalisedValue)
{
    // 0.999 * 31 is about 30.97 and must give 30, so the mapping truncates, yet every n / 31 must
    // land back on n despite float error just below it.
    for (int n = 0; n < 32; ++n)
        EXPECT_EQ (kr::snapshotNumberFromValue ((float) n / 31.0f), n) << n;

    EXPECT_EQ (kr::snapshotNumberFromValue (0.999f), 30);
    EXPECT_EQ (kr::snapshotNumberFromValue (0.01f), 0);
    // Values outside 0..1, NaN and -inf all clamp into 0..31.
    EXPECT_EQ (kr::snapshotNumberFromValue (7.0f), 31);
    EXPECT_EQ (kr::snapshotNumberFromValue (-2.0f), 0);
    EXPECT_EQ (kr::snapshotNumberFromValue (std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ (kr::snapshotNumberFromValue (-std::numeric_limits<float>::infinity()), 0);
}

TEST (ValueConversions, LeadingNumbersOfAnyLengthReadWithoutOverflow)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* text;
        double expected;
    };
    // Leading space and '+' are accepted and trailing text is ignored. Overflow reads as ±infinity
    // and underflow as 0. An exponent of twenty digits, or a long mantissa, must not overflow any
    // counter.
    const Case cases[] = {
        { "0.25", 0.25 },
        { "  +1.5e1xyz", 15.0 },
        { "-3", -3.0 },
        { "abc", 0.0 },
        { "", 0.0 },
        { "+", 0.0 },
        { "1e400", inf },
        { "-1e400", -inf },
        { "1e-400", 0.0 },
        { "1e99999999999999999999", inf },
        { "0.00000000000000000000000000000000000000000000000000000000000000000000000001e-400", 0.0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (kr::readLeadingDouble (c.text), c.expected) << c.text;

    EXPECT_EQ (kr::varAsDouble (juce::var ("1e400")), inf);
}

TEST (ValueConversions, TextWithMalformedCharactersIsReadWithinItsBytes)
{
    // JUCE's XML parser appends character references unchecked, so a string can end in a lead
    // byte that claims more bytes than are left: 0xc9 decodes as a tab, and stepping over it
    // would skip the terminator.
    const auto endsInLeadByte = [] (const char* before) {
        // The second appended byte is the terminator of "\xc9", so the string ends right after the
        // lead byte.
        juce::MemoryBlock bytes (before, std::strlen (before));
        bytes.append ("\xc9", 2);
        return juce::String (juce::CharPointer_UTF8 (static_cast<const char*> (bytes.getData())));
    };

    for (const auto* before : { "", " ", "\t\t" })
    {
        const auto text = endsInLeadByte (before);
        // Guards the setup: exactly one byte follows the prefix.
        ASSERT_EQ (std::strlen (text.toRawUTF8()), std::strlen (before) + 1);
        EXPECT_EQ (kr::readLeadingDouble (text), 0.0);
        // Non-numeric text yields 0, not the fallback -7.
        EXPECT_EQ (kr::varAsIntClamped (text, -100, 100, -7), 0);
    }

    // Code points beyond Unicode and a lone surrogate must end the white-space skip, so the "12"
    // after them is never read.
    for (const juce::juce_wchar code : { (juce::juce_wchar) 0x7fffffff, (juce::juce_wchar) 0x110000, (juce::juce_wchar) 0xd800 })
    {
        const auto text = juce::String ("  ") + juce::String::charToString (code) + "12";
        EXPECT_EQ (kr::readLeadingDouble (text), 0.0) << (int) code;
        EXPECT_EQ (kr::varAsIntClamped (text, -100, 100, -7), 0) << (int) code;
    }

    // Well-formed white space is still skipped, as JUCE skips it.
    EXPECT_EQ (kr::readLeadingDouble (" \t\n2.5"), 2.5);
    EXPECT_EQ (kr::varAsIntClamped (" \r\n-4", -100, 100, -7), -4);
}

TEST (ValueConversions, VarsThatHoldNoNumberConvertAsJuceConvertsThem)
{
    constexpr int big = std::numeric_limits<int>::max(), small = std::numeric_limits<int>::min();
    const double nan = std::numeric_limits<double>::quiet_NaN();

    struct Case
    {
        juce::var v;
        int asInt;
        double asDouble;
    };
    // Strings read their leading number, then clamp: twenty nines give INT_MAX, while varAsDouble
    // keeps 1e20. A bool reads as 1, arrays and binary as 0, and -2^40 clamps to INT_MIN while its
    // double stays exact.
    const Case cases[] = {
        { "5", 5, 5.0 },
        { "  -12abc", -12, -12.0 },
        { "3.75", 3, 3.75 },
        { "abc", 0, 0.0 },
        { "", 0, 0.0 },
        { "99999999999999999999", big, 1e20 },
        { "-2147483648", small, -2147483648.0 },
        { juce::var(), 0, 0.0 },
        { juce::var (true), 1, 1.0 },
        { juce::var (-((juce::int64) 1 << 40)), small, -1099511627776.0 },
        { juce::var (juce::Array<juce::var> { 7 }), 0, 0.0 },
        { juce::var (juce::MemoryBlock ("12", 2)), 0, 0.0 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (kr::varAsIntClamped (c.v, small, big, -7), c.asInt) << c.v.toString();
        EXPECT_EQ (kr::varAsDouble (c.v), c.asDouble) << c.v.toString();
    }

    EXPECT_EQ (kr::varAsIntClamped ("40", 0, 31, -1), 31);
    // Only NaN and infinite doubles fall back to -1; varAsDouble passes NaN through.
    EXPECT_EQ (kr::varAsIntClamped (juce::var (nan), 0, 31, -1), -1);
    EXPECT_EQ (kr::varAsIntClamped (juce::var (std::numeric_limits<double>::infinity()), 0, 31, -1), -1);
    EXPECT_TRUE (std::isnan (kr::varAsDouble (juce::var (nan))));
}
