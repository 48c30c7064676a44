/*
 * These tests check kr::stackBlurLine and kr::stackBlur against tentBlur, a direct reference
 * weighted mean, on random lines, on a single bright pixel, on flat images and on a sharp edge.
 * They also check that the radius is clamped to 2 through 254 and that ARGB and empty images are
 * left alone.
 */
#include <gtest/gtest.h>
#include <kr_gui/kr_gui.h>

namespace
{
/** The tent-weighted mean by definition: weights radius + 1 - |offset|, edges repeated. */
std::vector<juce::uint8> tentBlur (const std::vector<juce::uint8>& in, int radius)
{
    const int n = (int) in.size();
    std::vector<juce::uint8> out (in.size());

    for (int x = 0; x < n; ++x)
    {
        juce::uint32 sum = 0;

        for (int k = -radius; k <= radius; ++k)
            sum += (juce::uint32) (radius + 1 - std::abs (k)) * in[(size_t) juce::jlimit (0, n - 1, x + k)];

        // Integer division truncates; the blur must truncate the same way to match byte for byte.
        out[(size_t) x] = (juce::uint8) (sum / (juce::uint32) ((radius + 1) * (radius + 1)));
    }

    return out;
}

juce::Image singleChannel (int w, int h, const std::function<int (int, int)>& value)
{
    // Cleared, in software memory, so BitmapData gives direct pixel pointers.
    juce::Image image (juce::Image::SingleChannel, w, h, true, juce::SoftwareImageType());
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            *data.getPixelPointer (x, y) = (juce::uint8) value (x, y);

    return image;
}

int at (const juce::Image& image, int x, int y)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    return *data.getPixelPointer (x, y);
}
}

TEST (StackBlur, OneLineEqualsTheTentWeightedMeanWithRepeatedEdges)
{
    // A fixed seed makes every run use the same lines.
    juce::Random random (1234);

    // Lines shorter than the radius, as long as it, and much longer; radii small and large.
    const std::pair<int, int> cases[] = { { 1, 2 }, { 2, 5 }, { 5, 5 }, { 7, 3 }, { 40, 2 }, { 40, 17 }, { 300, 254 }, { 600, 30 } };

    for (const auto& [length, radius] : cases)
    {
        std::vector<juce::uint8> line ((size_t) length);

        for (auto& v : line)
            v = (juce::uint8) random.nextInt (256);

        const auto expected = tentBlur (line, radius);
        std::vector<juce::uint8> scratch;
        // Zeroed, and only every third byte is set, so a write to the gaps shows as a nonzero
        // byte.
        juce::HeapBlock<juce::uint8> strided ((size_t) length * 3, true);

        for (int i = 0; i < length; ++i)
            strided[i * 3] = line[(size_t) i];

        // Blurs in place; the same scratch vector is reused across calls of any length.
        kr::stackBlurLine (line.data(), length, 1, radius, scratch);
        EXPECT_EQ (line, expected) << "length " << length << ", radius " << radius;

        kr::stackBlurLine (strided.get(), length, 3, radius, scratch);

        for (int i = 0; i < length; ++i)
        {
            ASSERT_EQ (strided[i * 3], expected[(size_t) i]) << "every third byte, index " << i;
            ASSERT_EQ (strided[i * 3 + 1], 0) << "bytes between the values stay untouched";
        }
    }
}

TEST (StackBlur, ImageIsBlurredAcrossThenDown)
{
    const int radius = 3;
    auto image = singleChannel (21, 15, [] (int x, int y) { return x == 10 && y == 7 ? 255 : 0; });
    kr::stackBlur (image, radius);

    // One bright pixel spreads into the product of two tents, each truncated pass by pass.
    std::vector<juce::uint8> row (21, 0);
    row[10] = 255;
    const auto across = tentBlur (row, radius);

    for (int x = 0; x < 21; ++x)
    {
        std::vector<juce::uint8> column (15, 0);
        column[7] = across[(size_t) x];
        const auto down = tentBlur (column, radius);

        for (int y = 0; y < 15; ++y)
            ASSERT_EQ (at (image, x, y), down[(size_t) y]) << x << ", " << y;
    }

    // Across, 255 * 4 / 16 gives 63; down, 63 * 4 / 16 gives 15, each step truncated.
    EXPECT_EQ (at (image, 10, 7), 255 * 4 / 16 * 4 / 16);
    // x = 6 is 4 pixels from the centre, one past radius 3, so its weight is zero.
    EXPECT_EQ (at (image, 6, 7), 0) << "nothing beyond the radius";
    EXPECT_EQ (at (image, 10, 3), 0);
    EXPECT_EQ (at (image, 9, 7), at (image, 11, 7));
    EXPECT_EQ (at (image, 10, 6), at (image, 10, 8));
}

TEST (StackBlur, FlatImageStaysFlatAndTheRadiusIsHeldWithinItsRange)
{
    auto flat = singleChannel (30, 20, [] (int, int) { return 200; });
    // The weights sum to the divisor, so any radius returns 200 exactly.
    kr::stackBlur (flat, 9);
    EXPECT_EQ (at (flat, 0, 0), 200);
    EXPECT_EQ (at (flat, 15, 10), 200);
    EXPECT_EQ (at (flat, 29, 19), 200);

    // The edge at x = 300 leaves room for radius 254 on either side in 600 pixels.
    const auto edge = [] (int x, int) { return x < 300 ? 255 : 0; };

    // Radius 1 and 0 blur as 2; 1000 as 254.
    for (const auto& [asked, used] : { std::pair<int, int> { 1, 2 }, { 0, 2 }, { 1000, 254 } })
    {
        auto image = singleChannel (600, 3, edge);
        // All three rows are equal, so the pass down changes nothing and row 1 matches the
        // one-line reference.
        kr::stackBlur (image, asked);

        std::vector<juce::uint8> row (600);
        for (int x = 0; x < 600; ++x)
            row[(size_t) x] = (juce::uint8) edge (x, 0);

        const auto expected = tentBlur (row, used);

        for (int x = 0; x < 600; ++x)
            ASSERT_EQ (at (image, x, 1), expected[(size_t) x]) << "radius " << asked << ", x " << x;
    }
}

TEST (StackBlur, OtherFormatsAndEmptyImagesAreLeftAlone)
{
    juce::Image argb (juce::Image::ARGB, 10, 10, true, juce::SoftwareImageType());
    argb.setPixelAt (5, 5, juce::Colours::white);
    // Only a single-channel image is blurred; the white pixel and its transparent neighbour stay
    // as they were.
    kr::stackBlur (argb, 3);
    EXPECT_EQ (argb.getPixelAt (5, 5), juce::Colours::white);
    EXPECT_EQ (argb.getPixelAt (4, 5).getAlpha(), 0);

    juce::Image none;
    kr::stackBlur (none, 3);
    EXPECT_FALSE (none.isValid());

    std::vector<juce::uint8> scratch;
    juce::uint8 one = 77;
    // Each of the 11 taps reads the same value, so the sum is 77 * 36 and the mean is 77.
    kr::stackBlurLine (&one, 1, 1, 5, scratch);
    EXPECT_EQ (one, 77) << "a single value is its own mean";
}
