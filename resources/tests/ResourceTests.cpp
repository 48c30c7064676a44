/*
 * Checks the embedded pictures and typefaces. It covers each picture's size and alpha, where each
 * bar's green, yellow, red and blue lamps sit against the scales its view draws, a few fixed
 * pixels of the button face and logo, a pixel match with the drawing program's output, and that
 * the typeface bytes equal the installed Lato files. zoneOf classifies one pixel, and lampAt
 * searches sideways for the nearest lit one.
 */
#include <gtest/gtest.h>
#include "resources/Resources.h"
#include "resources/tools/PictureDrawing.h"

namespace
{
enum class Zone
{
    none,
    green,
    yellow,
    red,
    blue
};

// Pixels with brightness under 0.5 count as unlit. The tests run in order blue, green, red,
// yellow, using integer ratios. For example, (200, 180, 40) is not blue, fails green (180 > 300 is
// false) and fails red (200 > 270 is false), but is yellow because 200 and 180 both exceed 120. A
// bright pixel that passes no test is none.
Zone zoneOf (juce::Colour c)
{
    if (c.getBrightness() < 0.5f)
        return Zone::none;

    const int r = c.getRed(), g = c.getGreen(), b = c.getBlue();

    if (b > r * 2 && b > g * 2)
        return Zone::blue;
    if (g > r * 3 / 2)
        return Zone::green;
    if (r > g * 3 / 2)
        return Zone::red;
    if (r > b * 3 && g > b * 3)
        return Zone::yellow;
    return Zone::none;
}

/** The zone of the lamp nearest to x on the picture's middle row. */
Zone lampAt (const juce::Image& picture, int x)
{
    // Only the middle row is sampled, so each bar's lamps must cross it.
    const int y = picture.getHeight() / 2;

    // The search widens by one pixel per round, up to 5 pixels, and checks the left side before
    // the right, so a tie goes to the left. At d = 0 it checks the same pixel twice.
    for (int d = 0; d < 6; ++d)
        for (int cx : { x - d, x + d })
            if (cx >= 0 && cx < picture.getWidth() && zoneOf (picture.getPixelAt (cx, y)) != Zone::none)
                return zoneOf (picture.getPixelAt (cx, y));

    return Zone::none;
}
}

// Every pixel must be fully opaque, except the top and bottom rows of the clip bar, which must
// have alpha 0xc4.
TEST (Resources, PicturesHaveTheirSizesAndAreOpaqueButTheClipBarsEdges)
{
    struct Case
    {
        const char* name;
        juce::Image picture;
        int w, h;
    };
    const Case cases[] = {
        { "button face", Resources::buttonFace(), 100, 74 },
        { "K-meter bar", Resources::kMeterBar(), 638, 18 },
        { "clip bar", Resources::clipBar(), 156, 40 },
        { "gain-reduction bar", Resources::grBar(), 376, 18 },
        { "level bar", Resources::levelBar(), 495, 18 },
        { "logo", Resources::logo(), 88, 19 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (c.picture.isValid());
        EXPECT_EQ (c.picture.getWidth(), c.w);
        EXPECT_EQ (c.picture.getHeight(), c.h);

        // The clip bar is the only case that is 156 pixels wide, so the width identifies it.
        const bool clip = c.w == 156;

        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
            {
                const auto alpha = c.picture.getPixelAt (x, y).getAlpha();
                const bool edgeRow = clip && (y == 0 || y == c.h - 1);
                ASSERT_EQ (alpha, edgeRow ? 0xc4 : 0xff) << "x " << x << " y " << y;
            }
    }
}

// The x positions follow each bar's scale. For the level bar, -36..+3 dB over 495 pixels gives x =
// (dB + 36) / 39 × 495, so -30 dB is 76.2 → 76 and -6 dB is 380.8 → 380.
TEST (Resources, BarsHaveTheirColourZonesWhereTheViewsScalesPutThem)
{
    struct Case
    {
        const char* name;
        juce::Image picture;
        int x;
        Zone zone;
    };
    const Case cases[] = {
        // level bar, -36..+3 dBFS over 495 pixels: yellow from -5 dBFS, red from 0 dBFS
        { "level -30", Resources::levelBar(), 76, Zone::green },
        { "level -6", Resources::levelBar(), 380, Zone::green },
        { "level -3", Resources::levelBar(), 419, Zone::yellow },
        { "level +1", Resources::levelBar(), 470, Zone::red },
        { "level +3", Resources::levelBar(), 490, Zone::red },
        // K-meter bar as K-12 shows it (from x 1): yellow from K 0, red from K +4
        { "K -1", Resources::kMeterBar(), 462, Zone::green },
        { "K +2", Resources::kMeterBar(), 487, Zone::yellow },
        { "K +6", Resources::kMeterBar(), 521, Zone::red },
        { "K +12 (K-20 end)", Resources::kMeterBar(), 636, Zone::red },
        // clip bar, 0..6 dB over 156 pixels
        { "clip 1 dB", Resources::clipBar(), 26, Zone::green },
        { "clip 3 dB", Resources::clipBar(), 80, Zone::yellow },
        { "clip 5.5 dB", Resources::clipBar(), 143, Zone::red },
        { "gain reduction left", Resources::grBar(), 4, Zone::blue },
        { "gain reduction right", Resources::grBar(), 372, Zone::blue },
    };

    for (const auto& c : cases)
        EXPECT_EQ ((int) lampAt (c.picture, c.x), (int) c.zone) << c.name;
}

TEST (Resources, EveryLampHasTheZoneOfTheLevelAtWhichItStartsToLight)
{
    // Each lamp's colour against the scale its view draws: the level at the lamp's left edge
    // (where the bar's uncovered part first reaches it) decides, so no lamp that lights only
    // above 0 dBFS is yellow, and none below it is red.
    using namespace PictureDrawing::Zones;

    struct Strip
    {
        const char* name;
        juce::Image picture;
        int from, to;                           // the part of the picture the views show
        std::function<float (float)> scaleAt;   // x to the scale's unit
        float yellowFrom, redFrom;
    };

    const Strip strips[] = {
        { "level bar", Resources::levelBar(), 0, 495, levelDbAt, levelYellowDb, levelRedDb },
        { "K-meter bar", Resources::kMeterBar(), 1, 638, kValueAt, kYellow, kRed },
        { "clip bar", Resources::clipBar(), 0, 156, clipDbAt, clipYellowDb, clipRedDb },
    };

    for (const auto& s : strips)
    {
        SCOPED_TRACE (s.name);
        const int y = s.picture.getHeight() / 2;
        int lamps = 0;

        // Only the range the views show is walked, so the K-meter bar's column 0 is skipped.
        for (int x = s.from; x < s.to; ++x)
        {
            const auto zone = zoneOf (s.picture.getPixelAt (x, y));
            // A lamp starts at a lit pixel whose left neighbour is unlit. Column 0 counts as a
            // start when it is lit.
            const bool leftEdge = zone != Zone::none && (x == 0 || zoneOf (s.picture.getPixelAt (x - 1, y)) == Zone::none);

            if (! leftEdge)
                continue;

            // The lamp's rim is one pixel left of its bright core.
            const float value = s.scaleAt ((float) (x - 1));
            // The thresholds are inclusive, so a lamp whose rim sits exactly at redFrom must be
            // red.
            const auto expected = value >= s.redFrom ? Zone::red : value >= s.yellowFrom ? Zone::yellow
                                                                                         : Zone::green;
            EXPECT_EQ ((int) zone, (int) expected) << "lamp at x " << x - 1 << ", " << value;
            ++lamps;
        }

        // More than 20 lamps per strip shows that zoneOf actually found lamps, so the loop cannot
        // pass by checking nothing.
        EXPECT_GT (lamps, 20);
    }

    // The fixed points: the first lamp above 0 dBFS on the level bar (x 457, 0 dBFS at 456.9)
    // is red; K 0 on K-12 lies at x 469.4 of the window, picture x 470.4.
    EXPECT_EQ ((int) lampAt (Resources::levelBar(), 459), (int) Zone::red);
    // x 453 lies just below the 0 dBFS point at 456.9, so its lamp must still be yellow, while x
    // 459 above it is red.
    EXPECT_EQ ((int) lampAt (Resources::levelBar(), 453), (int) Zone::yellow);
    EXPECT_EQ ((int) lampAt (Resources::kMeterBar(), 471), (int) Zone::green);
    EXPECT_EQ ((int) lampAt (Resources::kMeterBar(), 477), (int) Zone::yellow);
}

// The button face has black corners, a fixed dark blue at (50, 60), and is brighter near the top.
// The logo has zero saturation everywhere, at least 21 white and 21 grey pixels, and is more than
// half black.
TEST (Resources, ButtonFaceAndLogo)
{
    const auto button = Resources::buttonFace();
    EXPECT_EQ (button.getPixelAt (0, 0), juce::Colour (0xff000000));
    EXPECT_EQ (button.getPixelAt (99, 73), juce::Colour (0xff000000));
    EXPECT_EQ (button.getPixelAt (50, 60), juce::Colour (0xff003870));
    EXPECT_GT (button.getPixelAt (50, 3).getBrightness(), button.getPixelAt (50, 60).getBrightness()) << "lighter at the top";

    const auto logo = Resources::logo();
    int white = 0, grey = 0, black = 0;

    for (int y = 0; y < logo.getHeight(); ++y)
        for (int x = 0; x < logo.getWidth(); ++x)
        {
            const auto c = logo.getPixelAt (x, y);
            EXPECT_EQ (c.getSaturation(), 0.0f) << "no colour in the logo";
            white += c == juce::Colours::white ? 1 : 0;
            grey += c == juce::Colour (0xffc0c0c0) ? 1 : 0;
            black += c == juce::Colours::black ? 1 : 0;
        }

    EXPECT_GT (white, 20);
    EXPECT_GT (grey, 20);
    EXPECT_GT (black, logo.getWidth() * logo.getHeight() / 2);
}

// Each picture is redrawn with the bold typeface and compared pixel by pixel. A difference of one
// step per RGB channel is allowed, but alpha must match exactly. Pairing relies on stored listing
// the pictures in the same order as PictureDrawing::all(), yet only the counts are asserted.
TEST (Resources, StoredPicturesAreTheDrawingProgramsOutput)
{
    const auto bold = Resources::createBoldTypeface();
    const juce::Image stored[] = { Resources::buttonFace(), Resources::kMeterBar(), Resources::clipBar(),
                                   Resources::grBar(), Resources::levelBar(), Resources::logo() };
    const auto& drawings = PictureDrawing::all();
    ASSERT_EQ (drawings.size(), std::size (stored));

    for (size_t i = 0; i < drawings.size(); ++i)
    {
        SCOPED_TRACE (drawings[i].fileName);
        const auto drawn = drawings[i].draw (bold);
        ASSERT_EQ (drawn.getBounds(), stored[i].getBounds());

        int differences = 0;

        for (int y = 0; y < drawn.getHeight(); ++y)
            for (int x = 0; x < drawn.getWidth(); ++x)
            {
                const auto a = drawn.getPixelAt (x, y), b = stored[i].getPixelAt (x, y);
                differences += (std::abs (a.getRed() - b.getRed()) > 1 || std::abs (a.getGreen() - b.getGreen()) > 1
                                || std::abs (a.getBlue() - b.getBlue()) > 1 || a.getAlpha() != b.getAlpha())
                    ? 1
                    : 0;
            }

        EXPECT_EQ (differences, 0) << "redraw the pictures: build the kr_redraw_pictures target";
    }
}

// The typefaces must report Lato in the Regular and Bold styles. Their embedded bytes must equal
// the files at the fixed system paths, so the assertion fails on a machine where those files are
// not installed.
TEST (Resources, TypefacesAreLatoRegularAndBoldFromTheirWholeFiles)
{
    const auto regular = Resources::createRegularTypeface();
    const auto bold = Resources::createBoldTypeface();
    ASSERT_NE (regular, nullptr);
    ASSERT_NE (bold, nullptr);

    EXPECT_EQ (regular->getName(), "Lato");
    EXPECT_EQ (regular->getStyle(), "Regular");
    EXPECT_EQ (bold->getName(), "Lato");
    EXPECT_EQ (bold->getStyle(), "Bold");
    EXPECT_GT (regular->getStringWidth ("Olvex"), 0.0f);

    const std::pair<juce::MemoryBlock, const char*> files[] = {
        { Resources::regularTypefaceData(), "/usr/share/fonts/truetype/lato/Lato-Regular.ttf" },
        { Resources::boldTypefaceData(), "/usr/share/fonts/truetype/lato/Lato-Bold.ttf" },
    };

    for (const auto& [data, path] : files)
    {
        juce::MemoryBlock onDisk;
        ASSERT_TRUE (juce::File (path).loadFileAsData (onDisk)) << path;
        EXPECT_EQ (data, onDisk) << path;
    }
}
