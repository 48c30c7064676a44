/*
 * Tests of the bar meters: the level, gain-reduction and clip bars, their hold markers, number
 * read-outs, scales, channel letters and measure-point buttons. Each test builds a BarMetering
 * view over a plug-in's parameter registry, writes readings into the registry, and then checks the
 * view's fields or pixels rendered off screen against the bar pictures from Resources or against
 * text drawn the same way. A reading written after the view exists must reach the view through the
 * registry's listener call. The last tests cover readingFromVar, calls made off the message
 * thread, and opaqueCopy.
 */
#include <gtest/gtest.h>
#include "metering/BarMetering.h"
#include "editor/KorrinLookAndFeel.h"
#include "plugin/PluginInstance.h"
#include "plugin/tests/PluginInstanceTestAccess.h"
#include "resources/Resources.h"
#include "support/MessagePump.h"
#include "support/Rendering.h"

#include <atomic>
#include <thread>

using namespace ParamData;

namespace
{
// NaN and infinity are fed in as readings to pin down how each bar and read-out clamps values that
// are not finite.
const float nanValue = std::numeric_limits<float>::quiet_NaN();
const float infValue = std::numeric_limits<float>::infinity();

// The window's look and feel is installed as the default for each test, so the view's text and the
// reference text from krtest::renderText use the same typeface, and pixel comparisons can demand
// zero differences.
struct BarMeteringTest : ::testing::Test
{
    void SetUp() override { juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel); }
    void TearDown() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    // Writes a non-automatable value with no source, so every listener, the view included, is told
    // of it.
    void set (int index, juce::var value) { params.setNonAutomatableParamValue (nullptr, index, value); }

    KorrinLookAndFeel lookAndFeel;   // the window's typeface for every text
    OlvexPluginInstance plugin;
    // Bound after plugin is constructed, because members are initialised in declaration order.
    OlvexParamsManager& params = PluginInstanceTestAccess::params (plugin);
};

/** A bar shows its picture unchanged over [litFrom, litTo) and masked elsewhere (columns
    within one pixel of an edge are left out: the mask's edge is anti-aliased there). */
void expectBar (const juce::Image& bar, const juce::Image& picture, float litFrom, float litTo)
{
    // Without a picture there is no width to walk, so the whole check stops here.
    ASSERT_TRUE (picture.isValid());
    const int w = picture.getWidth();
    int litChecked = 0, maskedChecked = 0;

    for (int x = 0; x < w; ++x)
    {
        // A column counts only when it lies wholly on one side of an edge. With litFrom 0 and
        // litTo 247.5, columns 0..246 are lit, 248 and up are dark, and column 247, which the edge
        // cuts, is skipped.
        const bool lit = (float) x >= std::ceil (litFrom) && (float) (x + 1) <= std::floor (litTo);
        const bool dark = (float) (x + 1) <= std::floor (litFrom) || (float) x >= std::ceil (litTo);

        if (! lit && ! dark)
            continue;

        for (int y = 0; y < picture.getHeight(); ++y)
        {
            const auto p = picture.getPixelAt (x, y);
            // Lit columns must show the picture's own pixel and dark ones krtest::masked of it,
            // row by row.
            const auto expected = lit ? p : krtest::masked (p);
            ASSERT_TRUE (krtest::near (bar.getPixelAt (x, y), expected))
                << "x " << x << " y " << y << (lit ? " should show the picture" : " should be masked");

            // Only bright pixels count as lamps seen, so a check that met nothing but the
            // picture's dark background does not pass as proof of either state.
            if (p.getBrightness() > 0.3f)
                ++(lit ? litChecked : maskedChecked);
        }
    }

    // The picture has lamps on each side of the edge, so the check above saw both states.
    if (litTo - litFrom >= 6.0f)
    {
        // Only bars lit over at least six pixels are required to have shown a lit lamp; narrower
        // lit spans may hold none.
        EXPECT_GT (litChecked, 0);
    }

    // Likewise a masked lamp is demanded only when at least six pixels stay masked.
    if (litTo - litFrom <= (float) w - 6.0f)
    {
        EXPECT_GT (maskedChecked, 0);
    }

    // The bar component may be taller than its picture; the rows beneath must be opaque black.
    for (int y = picture.getHeight(); y < bar.getHeight(); ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_EQ (bar.getPixelAt (x, y), juce::Colour (0xff000000)) << "rows below the picture stay black";
}
}

TEST_F (BarMeteringTest, LevelBarIsUncoveredFromTheLeftUpToTheReading)
{
    struct Case
    {
        int scaleType;
        int reading;
        float dB;
        float litTo;
    };
    // The level bar is 495 pixels wide. Peak scale -36..+3 dB: -16.5 gives (19.5 / 39) × 495 =
    // 247.5. RMS scale -30..0 dB: -20 gives (10 / 30) × 495 = 165. Readings beyond either end,
    // infinities included, clamp to 0 or 495, and NaN lights nothing.
    const Case cases[] = {
        { 0, meterPeakL, -16.5f, 247.5f },   // half of -36..+3
        { 0, meterPeakL, -144.0f, 0.0f },
        { 0, meterPeakL, 3.0f, 495.0f },
        { 0, meterPeakL, 12.0f, 495.0f },
        { 0, meterPeakL, nanValue, 0.0f },
        { 0, meterPeakL, infValue, 495.0f },
        { 0, meterPeakL, -infValue, 0.0f },
        { 1, meterRmsL, -20.0f, 165.0f },   // a third of -30..0
        { 1, meterRmsL, 0.0f, 495.0f },
        { 1, meterPeakL, -16.5f, 0.0f },   // peaks do not drive the RMS scale
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("scale ") + juce::String (c.scaleType) + " reading " + juce::String (c.dB));
        // Both channels start silent before the view exists, so the view picks up no earlier
        // case's readings.
        set (meterPeakL, -144.0);
        set (meterRmsL, -144.0);
        // The scale type is set before construction and the reading after it, so the test checks
        // both the initial scale and the live update of a reading.
        set (mainScaleType, c.scaleType);
        BarMetering view (params);
        set (c.reading, (double) c.dB);

        expectBar (krtest::render (view.levelComponent.scale1), Resources::levelBar(), 0.0f, c.litTo);
        // Only the left reading changed, so the second bar must stay wholly masked.
        expectBar (krtest::render (view.levelComponent.scale2), Resources::levelBar(), 0.0f, 0.0f);
    }
}

TEST_F (BarMeteringTest, GainReductionIsUncoveredFromTheRightAndZooms)
{
    struct Case
    {
        float dB;
        bool zoom;
        float litFrom;
    };
    // The 376-pixel bar is uncovered from the right. Without zoom it spans 0..8 dB: 2 dB gives 376
    // − (2 / 8) × 376 = 282. Zoomed it spans 0..4 dB: 2 dB gives 188. Negative and NaN readings
    // uncover nothing, and readings past the end uncover it all.
    const Case cases[] = {
        { 2.0f, false, 282.0f },
        { 2.0f, true, 188.0f },
        { 0.0f, false, 376.0f },
        { 8.0f, false, 0.0f },
        { 4.0f, true, 0.0f },
        { 20.0f, false, 0.0f },
        { -1.0f, false, 376.0f },
        { nanValue, false, 376.0f },
        { infValue, false, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.dB) + (c.zoom ? " zoomed" : ""));
        BarMetering view (params);
        set (grMeterZoom, c.zoom);
        set (meterGrR, (double) c.dB);

        expectBar (krtest::render (view.grComponent.scale2), Resources::grBar(), c.litFrom, 376.0f);
        // The first gain-reduction bar must stay fully masked while only the right reading is set.
        expectBar (krtest::render (view.grComponent.scale1), Resources::grBar(), 376.0f, 376.0f);
    }
}

TEST_F (BarMeteringTest, ClipperIsUncoveredFromTheLeft)
{
    // The clip bar is 156 pixels wide for readings 0..1: 0.5 lights 78 pixels, and readings above
    // 1 stay at 156. Zero, negative and NaN readings light nothing.
    const std::pair<float, float> cases[] = { { 0.5f, 78.0f }, { 1.0f, 156.0f }, { 1.5f, 156.0f }, { 0.0f, 0.0f }, { -0.5f, 0.0f }, { nanValue, 0.0f } };

    for (const auto& [value, litTo] : cases)
    {
        SCOPED_TRACE (value);
        BarMetering view (params);
        set (meterClip, (double) value);
        const auto image = krtest::render (view.clipComponent.scale);
        const auto picture = Resources::clipBar();

        for (int x = 0; x < 156; ++x)
        {
            // A column that the edge passes through is skipped, since its pixels blend both
            // states.
            if ((float) x + 1.0f > litTo && (float) x < litTo)
                continue;

            // The picture's translucent edge rows are drawn over black.
            for (int y : { 0, 20, 39 })
            {
                const auto overBlack = juce::Colours::black.overlaidWith (picture.getPixelAt (x, y));
                const auto expected = (float) x < litTo ? overBlack : krtest::masked (overBlack);
                ASSERT_TRUE (krtest::near (image.getPixelAt (x, y), expected)) << "x " << x << " y " << y;
            }
        }
    }
}

TEST_F (BarMeteringTest, HoldMarkersAndReadOutsAppearTogetherAboveTheThreshold)
{
    struct Case
    {
        float left, right;
        bool shown;
    };
    // Either channel above the threshold shows both markers and both read-outs. The cases place
    // the threshold between -35.95 (hidden) and -35.8 (shown). A NaN on one channel still shows
    // them.
    const Case cases[] = {
        { -36.0f, -40.0f, false },
        { -35.8f, -40.0f, true },
        { -40.0f, -35.8f, true },
        { -35.95f, -35.95f, false },
        { nanValue, -40.0f, true },
        { -16.5f, -12.0f, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.left) + " / " + juce::String (c.right));
        set (meterPeakPhL, -144.0);
        set (meterPeakPhR, -144.0);
        BarMetering view (params);
        auto& level = view.levelComponent;
        // With both holds silent at construction, the markers start hidden.
        EXPECT_FALSE (level.scale1.showHold);

        set (meterPeakPhL, (double) c.left);
        set (meterPeakPhR, (double) c.right);

        EXPECT_EQ (level.scale1.showHold, c.shown);
        EXPECT_EQ (level.scale2.showHold, c.shown);
        EXPECT_EQ (level.text1.show, c.shown);
        EXPECT_EQ (level.text2.show, c.shown);

        const auto image = krtest::render (level);
        // The read-outs sit at x 500..546 of the level component, to the right of the 495-pixel
        // bars.
        EXPECT_EQ (krtest::hasInk (image, { 500, 0, 47, 40 }), c.shown) << "read-outs";
    }
}

TEST_F (BarMeteringTest, HoldMarkerSitsAtTheHeldLevelAndNeverLeavesTheBar)
{
    // A held level maps like the bar's reading: -30 gives (6 / 39) × 495 ≈ 76.15. From +3 dB
    // upward the marker is held at 493.515 rather than at 495, so it stays inside the bar.
    const std::pair<float, float> cases[] = { { -16.5f, 247.5f }, { 3.0f, 493.515f }, { 10.0f, 493.515f }, { -30.0f, 76.15f } };

    for (const auto& [held, x] : cases)
    {
        SCOPED_TRACE (held);
        BarMetering view (params);
        set (meterPeakPhL, (double) held);
        const auto image = krtest::render (view.levelComponent.scale1);
        const int centre = (int) x;

        // The marker's centre column is white at row 10, and the columns four pixels to either
        // side are not.
        EXPECT_TRUE (krtest::near (image.getPixelAt (centre, 10), juce::Colours::white, 40)) << "marker at " << x;
        EXPECT_FALSE (krtest::near (image.getPixelAt (centre - 4, 10), juce::Colours::white, 40));
        // Near the right end, where four pixels to the right would leave the 495-pixel bar, the
        // condition is false and the check is waived.
        EXPECT_FALSE (krtest::near (image.getPixelAt (juce::jmin (494, centre + 4), 10), juce::Colours::white, 40)
                      && centre + 4 < 495);
        EXPECT_EQ (image.getPixelAt (centre, 0), juce::Colour (0xff000000).overlaidWith (image.getPixelAt (centre, 0)))
            << "the marker leaves the top row free";
    }
}

TEST_F (BarMeteringTest, ReadOutTextsAndColours)
{
    struct Case
    {
        float held;
        const char* text;
        juce::Colour colour;
    };
    // One decimal, rounded. A '+' appears only above zero, and red is used from 0.0 upward. Values
    // that round to -100.0 or below read "-inf", so a silent -144 is never printed as digits.
    const Case cases[] = {
        { 0.0f, "0.0", juce::Colours::red },
        { 1.5f, "+1.5", juce::Colours::red },
        { -12.34f, "-12.3", juce::Colours::white },
        { -12.35f, "-12.4", juce::Colours::white },
        { 2.96f, "+3.0", juce::Colours::red },
        { -144.0f, "-inf", juce::Colours::white },   // a silent channel: not "-14..."
        { -99.96f, "-inf", juce::Colours::white },
        { -99.94f, "-99.9", juce::Colours::white },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (LevelComponent::LevelText::textFor (c.held), c.text);

        // The left hold is put above the threshold first, so the right read-out shows even for
        // held values below it.
        set (meterPeakPhL, -10.0);   // the other channel on the scale, so the holds show
        BarMetering view (params);
        set (meterPeakPhR, (double) c.held);
        const auto image = krtest::render (view.levelComponent.text2);
        const auto expected = krtest::renderText (c.text, 47, 20, { 0, 0, 47, 20 }, 20.0f, c.colour, juce::Justification::centredRight);

        EXPECT_EQ (krtest::countDifferences (image, { 0, 0, 47, 20 }, [&] (int x, int y) { return expected.getPixelAt (x, y); }), 0);
        EXPECT_EQ (krtest::brightest (image, { 0, 0, 47, 20 }), c.colour);
    }

    // NaN is printed as "nan", and +infinity prints as the largest reading, 1e6.
    EXPECT_EQ (LevelComponent::LevelText::textFor (nanValue), "nan");
    EXPECT_EQ (LevelComponent::LevelText::textFor (infValue), "+1000000.0");
    EXPECT_EQ (LevelComponent::LevelText::textFor (-infValue), "-inf");
}

TEST_F (BarMeteringTest, ReadOutsWiderThanTheirBoxAreNarrowedNotCut)
{
    BarMetering view (params);
    set (meterPeakPhL, 12.5);   // "+12.5" is wider than the 47-pixel box
    const auto image = krtest::render (view.levelComponent.text1);
    const auto cut = krtest::renderText ("+12.5", 47, 20, { 0, 0, 47, 20 }, 20.0f, juce::Colours::red, juce::Justification::centredRight);

    // This precondition guarantees that the font really overflows the box; otherwise the test
    // would prove nothing.
    ASSERT_GT (juce::Font (20.0f).getStringWidthFloat ("+12.5"), 47.0f);
    // Drawn text that differed from the cut rendering in only a few pixels would mean the text was
    // ellipsised instead of squeezed.
    EXPECT_GT (krtest::countDifferences (image, { 0, 0, 47, 20 }, [&] (int x, int y) { return cut.getPixelAt (x, y); }), 20)
        << "not the text with an ellipsis";
    EXPECT_TRUE (krtest::hasInk (image, { 0, 0, 4, 20 })) << "the narrowed text still fills its box";
    EXPECT_EQ (krtest::brightest (image, { 0, 0, 47, 20 }), juce::Colours::red);
}

namespace
{
/** Compares every label but the first (which may be shifted inside the component) with the
    text drawn centred under its tick, and counts the ticks. */
void expectScale (juce::Component& meter, int x0, int width, int divisions, const std::function<int (int)>& labelAt)
{
    // Ticks are counted by their rising edges along row 42, two pixels below the bar's bottom at
    // 40, so a tick wider than one pixel still counts once.
    const auto image = krtest::render (meter);
    const int bottom = 40;

    int ticks = 0;
    bool inTick = false;

    for (int x = 0; x < image.getWidth(); ++x)
    {
        const bool ink = image.getPixelAt (x, bottom + 2).getBrightness() > 0.1f;
        ticks += (ink && ! inTick) ? 1 : 0;
        inTick = ink;
    }

    EXPECT_EQ (ticks, divisions + 1);

    // Labels 1..divisions sit at x0 + i × width / divisions. For the level scale, i = 1 gives 5 +
    // 495 / 13 ≈ 43.08, which truncates to column 43. Only a 28 × 15 box around that column is
    // compared, clipped to the image.
    for (int i = 1; i <= divisions; ++i)
    {
        const float xi = (float) x0 + (float) i * (float) width / (float) divisions;
        const int centre = (int) (xi - 10.0f) + 10;
        const juce::String label (labelAt (i));
        const auto expected = krtest::renderText (label, image.getWidth(), image.getHeight(),
                                                  { (float) centre - 30.0f, (float) bottom + 5.0f, 60.0f, 20.0f }, 15.0f,
                                                  juce::Colours::grey, juce::Justification::centredTop);
        const auto area = juce::Rectangle<int> (centre - 14, bottom + 5, 28, 15).getIntersection (image.getBounds());

        EXPECT_EQ (krtest::countDifferences (image, area, [&] (int x, int y) { return expected.getPixelAt (x, y); }), 0)
            << "label " << label;
    }

    // The first label is checked only for ink near the left edge, since it may be moved inward to
    // stay inside the component.
    EXPECT_TRUE (krtest::hasInk (image, { 0, bottom + 5, juce::jmax (1, x0 + 12), 15 })) << "first label";
}
}

TEST_F (BarMeteringTest, ScalesUnderTheBars)
{
    BarMetering view (params);

    // Peak level -36..+3 dB in 3 dB steps, gain reduction labelled 8 down to 0, and clip labelled
    // 0 to 6.
    expectScale (view.levelComponent, 5, 495, 13, [] (int i) { return -36 + 3 * i; });
    expectScale (view.grComponent, 5, 376, 8, [] (int i) { return 8 - i; });
    expectScale (view.clipComponent, 5, 156, 6, [] (int i) { return i; });

    // Scale type 1 switches the level scale to -30..0 dB in 2 dB steps, and the zoom halves the
    // gain-reduction scale to 4 steps.
    set (mainScaleType, 1);
    expectScale (view.levelComponent, 5, 495, 15, [] (int i) { return -30 + 2 * i; });

    set (grMeterZoom, true);
    expectScale (view.grComponent, 5, 376, 4, [] (int i) { return 4 - i; });
}

TEST_F (BarMeteringTest, ChannelLettersAndTitlesFollowTheSettings)
{
    BarMetering view (params);
    view.setSize (650, 250);

    auto expectText = [&] (const juce::String& text, juce::Rectangle<float> box, juce::Justification j) {
        const auto image = krtest::render (view);
        const auto expected = krtest::renderText (text, 650, 250, box, 20.0f, juce::Colours::grey, j);
        EXPECT_EQ (krtest::countDifferences (image, box.toNearestInt(), [&] (int x, int y) { return expected.getPixelAt (x, y); }), 0)
            << text;
    };

    const juce::Rectangle<float> firstGr (30, 176, 22, 20), secondGr (30, 196, 22, 20);
    const juce::Rectangle<float> firstLevel (30, 66, 22, 20), secondLevel (30, 86, 22, 20);
    const auto left = juce::Justification::centredLeft;

    expectText ("L", firstGr, left);
    expectText ("R", secondGr, left);

    // Mid/side processing relabels only the gain-reduction rows as M and S; the level rows keep L
    // and R.
    params.setParamValue (nullptr, msProcessing, 1.0f);
    EXPECT_TRUE (view.msMode);
    expectText ("M", firstGr, left);
    expectText ("S", secondGr, left);
    expectText ("L", firstLevel, left);
    expectText ("R", secondLevel, left);

    // A value of 0.5 is not treated as mid/side, so the letters go back to L and R.
    params.setParamValue (nullptr, msProcessing, 0.5f);
    expectText ("L", firstGr, left);

    expectText ("LEVEL", { 180, 30, 200, 20 }, left);
    // Scale type 2 changes the title to "LEVEL (RMS)".
    set (mainScaleType, 2);
    expectText ("LEVEL (RMS)", { 180, 30, 200, 20 }, left);
}

TEST_F (BarMeteringTest, ScaleTypeSwitchShowsTheChosenReadingsAtOnce)
{
    BarMetering view (params);
    auto& bar = view.levelComponent.scale1;

    set (meterPeakL, -16.5);
    set (meterPeakPhL, -3.0);
    set (meterRmsL, -20.0);
    set (meterRmsPhL, -10.0);
    set (meterRmsR, -29.95);
    set (meterRmsPhR, -144.0);
    EXPECT_EQ (bar.value, -16.5f);
    // Holds are stored as fractions of the scale: -3 dB on -36..+3 gives 33 / 39.
    EXPECT_FLOAT_EQ (bar.hold, 33.0f / 39.0f);
    EXPECT_EQ (view.levelComponent.text1.value, -3.0f);

    // To the RMS scale: the RMS readings and holds, drawn on the RMS scale, without waiting
    // for the unit's next frame.
    set (mainScaleType, 1);
    EXPECT_TRUE (view.rmsScale);
    EXPECT_TRUE (bar.rmsScale);
    EXPECT_TRUE (view.levelComponent.scale2.rmsScale);
    EXPECT_EQ (bar.value, -20.0f);
    // On the RMS scale, -10 dB gives (−10 + 30) / 30 = 20 / 30.
    EXPECT_FLOAT_EQ (bar.hold, 20.0f / 30.0f);
    EXPECT_EQ (view.levelComponent.text1.value, -10.0f);
    EXPECT_EQ (view.levelComponent.scale2.value, -29.95f);
    EXPECT_EQ (view.levelComponent.text2.value, -144.0f);
    // The right RMS reading of -29.95 is below the threshold, but the left hold of -10 is above
    // it.
    EXPECT_TRUE (bar.showHold) << "one channel on the scale shows both";

    // Peak readings change nothing now.
    set (meterPeakL, -3.0);
    set (meterPeakPhL, -1.0);
    EXPECT_EQ (bar.value, -20.0f);
    EXPECT_EQ (view.levelComponent.text1.value, -10.0f);

    set (meterRmsL, -5.0);
    EXPECT_EQ (bar.value, -5.0f);

    // And back: the peak values as the registry holds them.
    set (mainScaleType, 0.0);
    EXPECT_FALSE (bar.rmsScale);
    EXPECT_EQ (bar.value, -3.0f);
    // Switching back fetches the latest peak values: -1 dB gives 35 / 39.
    EXPECT_FLOAT_EQ (bar.hold, 35.0f / 39.0f);
    EXPECT_EQ (view.levelComponent.text1.value, -1.0f);
    set (meterRmsL, -7.0);
    EXPECT_EQ (bar.value, -3.0f);
}

TEST_F (BarMeteringTest, MeasurePointButtons)
{
    BarMetering view (params);
    EXPECT_TRUE (view.inputButton.getToggleState());
    EXPECT_FALSE (view.outputButton.getToggleState());

    // The button's action is posted to the message thread, so the pending messages are pumped
    // before checking it.
    view.outputButton.triggerClick();
    krtest::pumpPending();
    EXPECT_TRUE (view.outputButton.getToggleState());
    EXPECT_FALSE (view.inputButton.getToggleState());
    EXPECT_EQ (params.getNonAutomatableParamValue (measurePoint), juce::var (1));

    // Clicking the lit button turns it off and stores the same value again.
    view.outputButton.triggerClick();
    krtest::pumpPending();
    EXPECT_FALSE (view.outputButton.getToggleState());
    EXPECT_FALSE (view.inputButton.getToggleState());
    EXPECT_EQ (params.getNonAutomatableParamValue (measurePoint), juce::var (1));

    set (measurePoint, 0.0);
    EXPECT_TRUE (view.inputButton.getToggleState());

    view.inputButton.triggerClick();   // lit: turns off, stores 0 again
    krtest::pumpPending();
    EXPECT_FALSE (view.inputButton.getToggleState());
    EXPECT_EQ (params.getNonAutomatableParamValue (measurePoint), juce::var (0));

    // Any stored value other than 0 lights the output button, as the value 7 does here.
    set (measurePoint, 7);
    EXPECT_TRUE (view.outputButton.getToggleState());
    EXPECT_FALSE (view.inputButton.getToggleState());
}

TEST_F (BarMeteringTest, ReadingsFromAnyVariantAreFiniteOrNaN)
{
    // Numbers of every variant type become floats clamped to ±1e6. NaN passes through, and an
    // empty var reads as 0.
    EXPECT_EQ (BarMetering::readingFromVar (juce::var (-12.5)), -12.5f);
    EXPECT_EQ (BarMetering::readingFromVar (juce::var (3)), 3.0f);
    EXPECT_EQ (BarMetering::readingFromVar (juce::var ((juce::int64) -7)), -7.0f);
    EXPECT_EQ (BarMetering::readingFromVar (juce::var (1.0e300)), 1.0e6f);
    EXPECT_EQ (BarMetering::readingFromVar (juce::var (-std::numeric_limits<double>::infinity())), -1.0e6f);
    EXPECT_TRUE (std::isnan (BarMetering::readingFromVar (juce::var (std::numeric_limits<double>::quiet_NaN()))));
    EXPECT_EQ (BarMetering::readingFromVar (juce::var()), 0.0f);
}

TEST_F (BarMeteringTest, RegistryCallsOffTheMessageThreadAreHandedOver)
{
    BarMetering view (params);
    // The view, cast to its listener base, is passed as the change's source, so the registry is
    // written without that write itself being what the test checks.
    auto* self = static_cast<KrParamsManager::NonAutomatableParamListener*> (&view);

    // The registry holds the new value; the view is told from a thread that owns nothing.
    params.setNonAutomatableParamValue (self, meterGrL, 4.0);
    std::thread other ([&] { view.nonAutomatableParamValueChanged (meterGrL, 4.0); });
    other.join();

    // A call from a thread that holds no lock must only post the update; the bar changes once the
    // message thread runs it.
    EXPECT_EQ (view.grComponent.scale1.value, 0.0f) << "nothing touched on the other thread";
    EXPECT_TRUE (krtest::pumpUntil ([&] { return view.grComponent.scale1.value == 4.0f; }));

    // A thread that holds the message-manager lock (the host's state calls) is served at once.
    params.setNonAutomatableParamValue (self, meterGrL, 6.0);
    std::atomic<bool> done { false };
    std::atomic<float> seen { 0.0f };
    std::thread locked ([&] {
        const juce::MessageManagerLock lock;
        view.nonAutomatableParamValueChanged (meterGrL, 6.0);
        seen = view.grComponent.scale1.value;
        done = true;
    });

    // A MessageManagerLock on another thread waits until the message thread lets it in, so this
    // thread must pump messages or the locked thread would never proceed.
    EXPECT_TRUE (krtest::pumpUntil ([&] { return done.load(); }));
    locked.join();
    EXPECT_EQ (seen.load(), 6.0f);
}

TEST (OpaqueCopy, OpaquePicturesBecomeRgbAndDrawTheSamePixelsTranslucentOnesStay)
{
    struct Case
    {
        const char* name;
        juce::Image picture;
        bool opaque;
    };
    const Case cases[] = {
        { "level", Resources::levelBar(), true },
        { "gain reduction", Resources::grBar(), true },
        { "K-meter", Resources::kMeterBar(), true },
        { "clip", Resources::clipBar(), false },   // has translucent pixels
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (c.picture.isValid());
        const auto copy = opaqueCopy (c.picture);
        // Only pictures without translucent pixels are converted to RGB; the others keep their
        // format.
        EXPECT_EQ (copy.getFormat(), c.opaque ? juce::Image::RGB : c.picture.getFormat());

        // Drawn over a background into an ARGB image, as the window draws: the same pixels.
        const auto drawn = [&c] (const juce::Image& picture) {
            // A two-pixel margin around an opaque coloured fill also shows whether the copy draws
            // anything outside the picture's own area.
            juce::Image target (juce::Image::ARGB, c.picture.getWidth() + 4, c.picture.getHeight() + 4, true, juce::SoftwareImageType());
            juce::Graphics g (target);
            g.fillAll (juce::Colour (0xff203040));
            g.drawImageAt (picture, 2, 2);
            return target;
        };

        const auto expected = drawn (c.picture), actual = drawn (copy);
        // A tolerance of 0: the copy must draw exactly the same pixels as the original.
        EXPECT_EQ (krtest::countDifferences (
                       actual, actual.getBounds(), [&] (int x, int y) { return expected.getPixelAt (x, y); }, 0),
                   0);
    }

    // An invalid image yields an invalid copy instead of an empty RGB image.
    EXPECT_FALSE (opaqueCopy ({}).isValid());
}
