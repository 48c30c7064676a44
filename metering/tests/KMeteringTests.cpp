/*
 * Tests for the K-meter view: four KMeterBar children for the left and right peak and RMS
 * readings, plus the rmsValue read-out used in the mono RMS mode. Readings and settings are
 * written through the plugin's registry and take effect at once on the message thread, with no
 * pump, except for calls from another thread. Each bar's 570-pixel fill is checked against a
 * window of the kMeterBar picture chosen by the K mode, and the 49-pixel box beside it is checked
 * for the K value text. The checks also cover hold markers and the rule that hides them, the
 * switch between dual and mono RMS, the scale texts, the layout and the listeners.
 */
#include <gtest/gtest.h>
#include "metering/KMetering.h"
#include "editor/KorrinLookAndFeel.h"
#include "plugin/PluginInstance.h"
#include "plugin/tests/PluginInstanceTestAccess.h"
#include "resources/Resources.h"
#include "support/MessagePump.h"
#include "support/Rendering.h"

#include <thread>

using namespace ParamData;

namespace
{
// A quiet NaN, used both as a reading and as an input to kValueText.
const float nanValue = std::numeric_limits<float>::quiet_NaN();

struct KMeteringTest : ::testing::Test
{
    void SetUp() override { juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel); }
    void TearDown() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    // Writes through the registry with no source object, so the view is notified like any other
    // listener.
    void set (int index, juce::var value) { params.setNonAutomatableParamValue (nullptr, index, value); }

    /** Every held level at one value. */
    void setHolds (double dB)
    {
        for (int index : { meterPeakPhL, meterPeakPhR, meterRmsPhL, meterRmsPhR, meterRmsMonoPh })
            set (index, dB);
    }

    // The view is only sized, not shown or pumped, because these tests read members directly or
    // render single children.
    std::unique_ptr<KMetering> makeView()
    {
        auto view = std::make_unique<KMetering> (params);
        view->setSize (650, 250);
        return view;
    }

    KorrinLookAndFeel lookAndFeel;
    OlvexPluginInstance plugin;
    OlvexParamsManager& params = PluginInstanceTestAccess::params (plugin);
};

/** The bar's 570 pixels show the picture's window from `start`, unchanged left of litTo and
    masked right of it (the column at the edge is left out: it is anti-aliased). */
void expectKBar (const juce::Image& bar, int start, float litTo)
{
    // The bar is expected to copy the picture, shifted by start, left of litTo and a masked copy
    // of it to the right.
    const auto picture = Resources::kMeterBar();
    ASSERT_TRUE (picture.isValid());
    int litLamps = 0, maskedLamps = 0;

    for (int x = 0; x < 570; ++x)
    {
        // Column x is lit when its right edge is at or before floor(litTo), and dark when it
        // starts at or after ceil(litTo). For litTo 469.4, columns 0 to 468 are lit, 470 onward
        // are dark, and the anti-aliased column 469 is skipped.
        const bool lit = (float) (x + 1) <= std::floor (litTo);
        const bool dark = (float) x >= std::ceil (litTo);

        if (! lit && ! dark)
            continue;

        for (int y = 0; y < picture.getHeight(); ++y)
        {
            const auto p = picture.getPixelAt (x + start, y);
            ASSERT_TRUE (krtest::near (bar.getPixelAt (x, y), lit ? p : krtest::masked (p)))
                << "x " << x << " y " << y << (lit ? " should show the picture" : " should be masked");

            // Bright pixels are counted on each side so that a window with no lamps in it cannot
            // pass. The counts are checked only when at least 6 pixels are lit or at least 6 are
            // masked.
            if (p.getBrightness() > 0.3f)
                ++(lit ? litLamps : maskedLamps);
        }
    }

    if (litTo >= 6.0f)
    {
        EXPECT_GT (litLamps, 0);
    }

    if (litTo <= 564.0f)
    {
        EXPECT_GT (maskedLamps, 0);
    }
}

/** The column of a bar's marker: the white line's centre on the middle row, or -1. */
int markerColumn (const juce::Image& bar)
{
    // The middle row of the 18-pixel bar is scanned for near-white pixels. The marker column is
    // the midpoint of the first and last one found, or -1 when there is none.
    int first = -1, last = -1;

    for (int x = 0; x < 570; ++x)
    {
        if (krtest::near (bar.getPixelAt (x, 9), juce::Colours::white, 30))
        {
            first = first < 0 ? x : first;
            last = x;
        }
    }

    return first < 0 ? -1 : (first + last) / 2;
}

void expectKValue (const juce::Image& bar, const juce::String& text, juce::Colour colour)
{
    // Text wider than the 45-pixel box at 20 points is drawn narrower, so only its colour is
    // checked here. WideKValuesAreNarrowedNotCut checks the shape.
    if (juce::Font (20.0f).getStringWidthFloat (text) > 45.0f)
    {
        EXPECT_EQ (krtest::brightest (bar, { 570, 0, 49, 18 }), colour) << text;
        return;   // drawn narrower: WideKValuesAreNarrowedNotCut
    }

    const auto expected = krtest::renderText (text, bar.getWidth(), bar.getHeight(), { 570, 0, 45, 18 }, 20.0f, colour,
                                              juce::Justification::centredLeft);
    // The comparison covers all 49 pixels from x 570 to the bar's end, so any ink outside the
    // 45-pixel text box counts as a difference.
    const juce::Rectangle<int> area (570, 0, 49, 18);
    EXPECT_EQ (krtest::countDifferences (bar, area, [&] (int x, int y) { return expected.getPixelAt (x, y); }), 0) << text;

    // Empty text draws nothing, so there is no brightest pixel to compare with the colour.
    if (text.isNotEmpty())
    {
        EXPECT_EQ (krtest::brightest (bar, area), colour) << text;
    }
}
}

TEST_F (KMeteringTest, BarIsFilledFromTheLeftInItsWindowOfThePicture)
{
    struct Case
    {
        int mode;
        float dB;
        float litTo;
        int start;
    };
    // The fill always spans -68 to 0 dBFS: litTo = (dB + 68) / 68 × 570, so -34 gives 285. The K
    // mode moves only the picture window, starting at 1, 18 or 68. Readings above 0 fill the whole
    // bar, and readings below -68, or NaN, leave it empty.
    const Case cases[] = {
        { 0, -12.0f, 56.0f / 68.0f * 570.0f, 1 },   // K-12 reference: under the dot and "0", x 469.4
        { 1, -14.0f, 54.0f / 68.0f * 570.0f, 18 },
        { 2, -20.0f, 48.0f / 68.0f * 570.0f, 68 },
        { 0, 0.0f, 570.0f, 1 },
        { 0, 6.0f, 570.0f, 1 },
        { 2, -68.0f, 0.0f, 68 },
        { 2, -144.0f, 0.0f, 68 },
        { 0, nanValue, 0.0f, 1 },
        { 7, -34.0f, 285.0f, 68 },   // any other mode is K-20
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("mode ") + juce::String (c.mode) + " reading " + juce::String (c.dB));
        set (kMeterMode, c.mode);
        // The mode is set before the view is built and the reading after, so the bar shows a
        // reading received while that mode was already in force.
        auto view = makeView();
        set (meterPeakL, (double) c.dB);

        expectKBar (krtest::render (view->peakLeftBar), c.start, c.litTo);
    }
}

TEST_F (KMeteringTest, MarkerSitsAtTheHeldLevelAndStopsAtTheRightEnd)
{
    // The marker follows the same scale as the fill: -12 dBFS gives 56 / 68 × 570, which is about
    // 469. From 0 dBFS upward it stops at column 568.
    const std::pair<float, int> cases[] = { { -12.0f, 469 }, { -34.0f, 285 }, { 0.0f, 568 }, { 3.0f, 568 }, { 500.0f, 568 } };

    for (const auto& [held, column] : cases)
    {
        SCOPED_TRACE (held);
        // All holds are first set to -144, and then one hold is raised into range, which must be
        // enough to show the markers.
        setHolds (-144.0);
        auto view = makeView();
        set (meterPeakPhR, (double) held);

        EXPECT_FALSE (view->peakRightBar.hideHold);
        EXPECT_NEAR (markerColumn (krtest::render (view->peakRightBar)), column, 1);
    }
}

TEST_F (KMeteringTest, KValuesTheirSignsAndColours)
{
    struct Case
    {
        int mode;
        float held;
        const char* text;
        bool redOnRms;
    };
    // The K value is the held dBFS plus 12, 14 or 20 for modes 0, 1 and 2. It has one decimal
    // place, a sign on non-zero text, and "-inf" where the value is -80 or less once rounded. Only
    // the RMS bars turn red, from a rounded +4.0 upward. Peak bars stay white.
    const Case cases[] = {
        { 1, -10.0f, "+4.0", true },
        { 1, -14.5f, "-0.5", false },
        { 1, -13.5f, "+0.5", false },
        { 1, -13.9f, "+0.1", false },   // 0.0999... in float: the sign follows the text
        { 0, -12.04f, "0.0", false },   // -0.04 shows no sign
        { 0, -8.04f, "+4.0", true },    // 3.96 reads +4.0 and is as red as 4.0
        { 0, -8.06f, "+3.9", false },
        { 2, 3.0f, "+23.0", true },
        { 2, -60.0f, "-40.0", false },
        { 0, -144.0f, "-inf", false },   // silence on one channel
        { 2, -100.0f, "-inf", false },
        { 2, -99.96f, "-inf", false },
        { 2, -99.94f, "-79.9", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        set (kMeterMode, c.mode);
        // The other holds are set to -50 so they stay within the scale and the holds are shown.
        setHolds (-50.0);
        auto view = makeView();
        set (meterPeakPhL, (double) c.held);
        set (meterRmsPhL, (double) c.held);

        EXPECT_EQ (KMetering::KMeterBar::kValueText (c.held, view->kMode), c.text);
        expectKValue (krtest::render (view->peakLeftBar), c.text, juce::Colours::white);
        expectKValue (krtest::render (view->rmsLeftBar), c.text, c.redOnRms ? juce::Colours::red : juce::Colours::white);
    }

    // A NaN hold gives empty text, which expectKValue treats as drawing nothing.
    EXPECT_EQ (KMetering::KMeterBar::kValueText (nanValue, 0), "");
}

TEST_F (KMeteringTest, WideKValuesAreNarrowedNotCut)
{
    // "+23.0" is wider than the 45 pixels after the bar: it is drawn narrower, whole.
    set (kMeterMode, 2);
    setHolds (-50.0);
    auto view = makeView();
    set (meterPeakPhL, 3.0);

    const auto image = krtest::render (view->peakLeftBar);
    // "+23.0" shortened to fit the 45-pixel box, as drawn in the 619 by 18 bar. The real image
    // must differ from it by more than 20 pixels, because it is narrowed as a whole rather than
    // cut.
    const auto cut = krtest::renderText ("+23.0", 619, 18, { 570, 0, 45, 18 }, 20.0f, juce::Colours::white, juce::Justification::centredLeft);
    EXPECT_GT (krtest::countDifferences (image, { 570, 0, 49, 18 }, [&] (int x, int y) { return cut.getPixelAt (x, y); }), 20)
        << "not the text with an ellipsis";
    // Columns 616 to 618 stay blank and columns 605 to 614 carry ink, so the narrowed text fills
    // its box without leaving it.
    EXPECT_FALSE (krtest::hasInk (image, { 616, 0, 3, 18 })) << "stays in its box";
    EXPECT_TRUE (krtest::hasInk (image, { 605, 0, 10, 18 })) << "reaches the end of its box";

    set (kMeterMode, 0);
}

TEST_F (KMeteringTest, MonoReadOutIsAWholeKValue)
{
    struct Case
    {
        int mode;
        double reading;
        const char* text;
        juce::Colour colour;
    };
    // The read-out shows the mono RMS reading as a whole K value: in K-20, -14.4 is 5.6 and shows
    // "+6". In K-12, -8.5 is 3.5, which rounds away from zero to "+4". The text is red at +4 and
    // above.
    const Case cases[] = {
        { 2, -20.0, "0", juce::Colours::white },
        { 2, -14.4, "+6", juce::Colours::red },
        { 0, -15.0, "-3", juce::Colours::white },
        { 0, -8.5, "+4", juce::Colours::red },   // 3.5 rounds away from zero, and +4 is red
        { 0, -12.4, "0", juce::Colours::white },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        set (kMeterMode, c.mode);
        set (kMeterRmsMode, 1);
        // The holds are set inside the scale because the read-out is visible only while the holds
        // are shown.
        setHolds (-20.0);
        auto view = makeView();
        set (meterRmsMono, c.reading);

        ASSERT_TRUE (view->rmsValue.isVisible());
        const auto image = krtest::render (view->rmsValue);
        const auto number = krtest::renderText (c.text, 170, 50, { 70, 0, 100, 50 }, 50.0f, c.colour, juce::Justification::centredLeft);
        // The "RMS:" label is expected in the same colour as the number, so a red value turns the
        // label red as well.
        const auto label = krtest::renderText ("RMS:", 170, 50, { 0, 0, 170, 50 }, 20.0f, c.colour, juce::Justification::centredLeft);

        EXPECT_EQ (krtest::countDifferences (image, { 70, 0, 100, 50 }, [&] (int x, int y) { return number.getPixelAt (x, y); }), 0);
        EXPECT_EQ (krtest::countDifferences (image, { 0, 0, 60, 50 }, [&] (int x, int y) { return label.getPixelAt (x, y); }), 0);
    }

    set (kMeterRmsMode, 0);
}

TEST_F (KMeteringTest, HoldsHideTogetherBelowTheScaleAndShowAgain)
{
    for (int rmsMode : { 0, 1 })
    {
        SCOPED_TRACE (rmsMode == 0 ? "dual" : "mono");
        set (kMeterRmsMode, rmsMode);
        // All holds start at -60 dBFS, inside the scale, so every marker begins shown.
        setHolds (-60.0);
        auto view = makeView();
        auto& v = *view;
        const bool dual = rmsMode == 0;

        // In the mono mode the right RMS bar never shows a hold, and the read-out takes the place
        // of the hold display. In the dual mode the read-out is always hidden.
        auto expectShown = [&] (bool shown) {
            EXPECT_EQ (v.peakLeftBar.hideHold, ! shown);
            EXPECT_EQ (v.peakRightBar.hideHold, ! shown);
            EXPECT_EQ (v.rmsLeftBar.hideHold, ! shown);
            EXPECT_EQ (v.rmsRightBar.hideHold, dual ? ! shown : true);
            EXPECT_EQ (v.rmsValue.isVisible(), dual ? false : shown);
        };

        expectShown (true);

        // Dropping the peak and RMS holds for both channels to -70, below the scale, hides every
        // hold together in the dual mode.
        for (int index : { meterPeakPhL, meterPeakPhR, meterRmsPhL, meterRmsPhR })
            set (index, -70.0);

        // In the mono mode the left and right RMS holds are not taken, so they do not apply
        // the rule; the next held peak does.
        expectShown (! dual);

        if (! dual)
        {
            set (meterPeakPhL, -70.0);   // a held peak applies the rule with all four below
            expectShown (false);
        }

        const auto hidden = krtest::render (v.peakLeftBar);
        // A hidden hold draws neither a marker nor a K value.
        EXPECT_EQ (markerColumn (hidden), -1);
        EXPECT_FALSE (krtest::hasInk (hidden, { 570, 0, 49, 18 }));

        // A single hold back inside the scale shows all of them again.
        set (meterPeakPhR, -60.0);
        expectShown (true);
    }

    set (kMeterRmsMode, 0);
}

TEST_F (KMeteringTest, HoldTimeOffShowsNoHoldWhateverTheReadings)
{
    // The hold time is turned off before the view is built. Holds well inside the scale must still
    // stay hidden, and the read-out stays invisible.
    set (kMeterHoldTime, 0);
    set (kMeterRmsMode, 1);
    auto view = makeView();
    setHolds (-10.0);
    set (meterRmsMono, -10.0);

    for (auto* bar : { &view->peakLeftBar, &view->peakRightBar, &view->rmsLeftBar, &view->rmsRightBar })
    {
        EXPECT_TRUE (bar->hideHold);
        EXPECT_FALSE (krtest::hasInk (krtest::render (*bar), { 570, 0, 49, 18 })) << "no K value";
    }

    EXPECT_FALSE (view->rmsValue.isVisible());

    // Switched on again: the holds show at once, by the rule applied to the current holds.
    set (kMeterHoldTime, 2);
    EXPECT_FALSE (view->peakLeftBar.hideHold);
    EXPECT_TRUE (view->rmsValue.isVisible());

    setHolds (-144.0);
    // The hold time is turned off and then on again after every hold has dropped to -144, so when
    // it comes back on the rule hides them all.
    set (kMeterHoldTime, 0);
    set (kMeterHoldTime, 3);
    EXPECT_TRUE (view->peakLeftBar.hideHold) << "all holds below the scale stay hidden when switched on";
    EXPECT_FALSE (view->rmsValue.isVisible());

    // Restores the defaults assumed by the other tests: hold time 1 and the dual RMS mode.
    set (kMeterHoldTime, 1);
    set (kMeterRmsMode, 0);
}

TEST_F (KMeteringTest, SettingChangesRedrawFromTheRegistry)
{
    set (meterRmsL, -30.0);
    set (meterRmsR, -25.0);
    set (meterRmsMono, -20.0);
    set (meterRmsMonoPh, -18.0);
    // setHolds also overwrites the mono RMS hold, so it is set to -18 again afterwards.
    setHolds (-40.0);
    set (meterRmsMonoPh, -18.0);

    auto view = makeView();
    EXPECT_EQ (view->rmsLeftBar.value, -30.0f);
    EXPECT_EQ (view->rmsRightBar.value, -25.0f);

    // To the mono mode: the right RMS bar empties, the left one takes the mono readings now.
    set (kMeterRmsMode, 1);
    EXPECT_FALSE (view->dualRms);
    EXPECT_EQ (view->rmsLeftBar.value, -20.0f);
    EXPECT_EQ (view->rmsLeftBar.hold, -18.0f);
    EXPECT_EQ (view->rmsRightBar.value, -100.0f);
    EXPECT_TRUE (view->rmsRightBar.hideHold);
    EXPECT_TRUE (view->rmsValue.isVisible());
    EXPECT_EQ (view->rmsValue.value, -8.0f);

    // The mono read-out follows the K mode at once.
    set (kMeterMode, 2);
    // In K-20 the same -20 dBFS reads 0, and the bars take the new mode as well.
    EXPECT_EQ (view->rmsValue.value, 0.0f);
    EXPECT_EQ (view->rmsLeftBar.kMode, 2);

    // Readings of the other mode change nothing.
    set (meterRmsL, -3.0);
    set (meterRmsPhL, -3.0);
    EXPECT_EQ (view->rmsLeftBar.value, -20.0f);

    // Back to dual: both RMS bars show their channels again.
    set (kMeterRmsMode, 0);
    // On the way back to the dual mode the bars read the current left channel values from the
    // registry, including the ones written while they were being ignored.
    EXPECT_EQ (view->rmsLeftBar.value, -3.0f);
    EXPECT_EQ (view->rmsLeftBar.hold, -3.0f);
    EXPECT_EQ (view->rmsRightBar.value, -25.0f);
    EXPECT_FALSE (view->rmsRightBar.hideHold);
    EXPECT_FALSE (view->rmsValue.isVisible());

    set (meterRmsMono, -1.0);
    EXPECT_EQ (view->rmsLeftBar.value, -3.0f) << "mono readings do nothing in the dual mode";

    set (kMeterMode, 0);
}

TEST_F (KMeteringTest, ViewTextsAndScaleFollowTheModes)
{
    auto view = makeView();

    // Each text is compared where no line, dot or bar of the view crosses its box.
    auto expectText = [&] (const juce::String& text, juce::Rectangle<float> box, float height, juce::Colour colour,
                           juce::Justification j, juce::Rectangle<int> area) {
        const auto image = krtest::render (*view);
        const auto expected = krtest::renderText (text, 650, 250, box, height, colour, j);
        EXPECT_EQ (krtest::countDifferences (image, area, [&] (int x, int y) { return expected.getPixelAt (x, y); }), 0) << text;
        EXPECT_TRUE (krtest::hasInk (image, area)) << text;
        EXPECT_LE (juce::Font (height).getStringWidthFloat (text), box.getWidth()) << text << " fits its box";
    };

    const auto grey = juce::Colours::grey;
    const auto centred = juce::Justification::centred;
    expectText ("K-METER", { 0, 0, 650, 30 }, 20.0f, juce::Colours::white, centred, { 1, 1, 648, 28 });
    // The scale ends are labelled in K units: -68 dBFS is -56 in K-12, and 0 dBFS is 12.
    expectText ("-56", { 20, 185, 20, 20 }, 10.0f, grey, centred, { 23, 189, 17, 13 });
    expectText ("12", { 590, 75, 20, 20 }, 10.0f, grey, centred, { 590, 79, 20, 13 });
    expectText ("RMS LEFT", { 30, 110, 100, 20 }, 10.0f, grey, juce::Justification::bottomLeft, { 30, 116, 100, 14 });
    expectText ("RMS RIGHT", { 30, 150, 100, 20 }, 10.0f, grey, juce::Justification::topLeft, { 30, 150, 100, 15 });
    expectText ("PEAK LEFT", { 30, 40, 100, 20 }, 10.0f, grey, juce::Justification::topLeft, { 30, 40, 100, 15 });
    expectText ("PEAK RIGHT", { 30, 220, 100, 20 }, 10.0f, grey, juce::Justification::bottomLeft, { 30, 226, 100, 14 });
    expectText ("-20dBFS", { 382, 220, 100, 20 }, 10.0f, grey, juce::Justification::centredBottom, { 382, 232, 100, 8 });
    expectText ("85dBC SPL (0VU)", { 449, 40, 100, 20 }, 10.0f, grey, juce::Justification::centredTop, { 449, 40, 100, 9 });

    // The reference dot sits over K 0 (x 30 + 14 steps on K-12), the other one under -20 dBFS.
    const auto image = krtest::render (*view);
    // The scale has 33.5 pixels per 4 dB step. In K-12, K 0 is 56 dB above the left end, which is
    // 14 steps, so it lies at 30 + 469 = 499. The -20 dBFS dot is 12 steps from the left end, at
    // 432.
    EXPECT_TRUE (krtest::near (image.getPixelAt (499, 51), grey, 40));
    EXPECT_TRUE (krtest::near (image.getPixelAt (432, 229), grey, 40));

    set (kMeterMode, 1);
    expectText ("-54", { 20, 75, 20, 20 }, 10.0f, grey, centred, { 23, 79, 17, 13 });
    expectText ("14", { 590, 185, 20, 20 }, 10.0f, grey, centred, { 590, 189, 20, 13 });
    // In K-14, K 0 is 54 dB above the left end, which is 13.5 steps, giving 30 + 452 = 482.
    EXPECT_TRUE (krtest::near (krtest::render (*view).getPixelAt (482, 51), grey, 40)) << "K 0 at 13.5 steps";

    set (kMeterMode, 2);
    set (kMeterRmsMode, 1);
    expectText ("-48", { 20, 75, 20, 20 }, 10.0f, grey, centred, { 23, 79, 17, 13 });
    expectText ("20", { 590, 75, 20, 20 }, 10.0f, grey, centred, { 590, 79, 20, 13 });
    expectText ("RMS", { 30, 110, 100, 20 }, 10.0f, grey, juce::Justification::bottomLeft, { 30, 116, 100, 14 });
    // The mono mode shortens the label to "RMS" and leaves nothing where "RMS RIGHT" would be.
    EXPECT_FALSE (krtest::hasInk (krtest::render (*view), { 30, 150, 50, 14 })) << "no RMS RIGHT in the mono mode";

    set (kMeterMode, 0);
    set (kMeterRmsMode, 0);
}

TEST_F (KMeteringTest, LayoutAndListeners)
{
    const auto before = params.getNonAutomatableParam (meterRmsMono).listeners.size();
    {
        auto view = makeView();
        // Each bar is 619 wide: 570 pixels of fill and the 49-pixel box for its K value.
        EXPECT_EQ (view->peakLeftBar.getBounds(), juce::Rectangle<int> (30, 55, 619, 18));
        EXPECT_EQ (view->rmsLeftBar.getBounds(), juce::Rectangle<int> (30, 97, 619, 18));
        EXPECT_EQ (view->rmsRightBar.getBounds(), juce::Rectangle<int> (30, 165, 619, 18));
        EXPECT_EQ (view->peakRightBar.getBounds(), juce::Rectangle<int> (30, 207, 619, 18));
        EXPECT_EQ (view->rmsValue.getBounds(), juce::Rectangle<int> (470, 115, 170, 50));
        EXPECT_TRUE (view->rmsLeftBar.warnRed && view->rmsRightBar.warnRed);
        EXPECT_FALSE (view->peakLeftBar.warnRed || view->peakRightBar.warnRed);
        EXPECT_TRUE (view->isOpaque());
        // The view adds exactly one listener to the mono RMS reading and removes it when it is
        // destroyed. The count is relative because the plugin may hold listeners of its own.
        EXPECT_EQ (params.getNonAutomatableParam (meterRmsMono).listeners.size(), before + 1);
    }

    EXPECT_EQ (params.getNonAutomatableParam (meterRmsMono).listeners.size(), before);
}

TEST_F (KMeteringTest, RegistryCallsOffTheMessageThreadAreHandedOver)
{
    auto view = makeView();
    // Stores -6 in the registry with the view named as the source. The callback is then invoked
    // directly from another thread.
    params.setNonAutomatableParamValue (view.get(), meterPeakL, -6.0);

    std::thread other ([&] { view->nonAutomatableParamValueChanged (meterPeakL, -6.0); });
    other.join();

    EXPECT_NE (view->peakLeftBar.value, -6.0f) << "nothing touched on the other thread";
    // The call must reach the bar only after the message thread handles it, so pumpUntil waits for
    // the value to arrive.
    EXPECT_TRUE (krtest::pumpUntil ([&] { return view->peakLeftBar.value == -6.0f; }));
}
