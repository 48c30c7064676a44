// The window's controls as the software renderer paints them, checked at fixed points.

#include <gtest/gtest.h>
#include "editor/LimiterComponent.h"
#include "editor/ColorComponent.h"
#include "editor/SwitchComponent.h"
#include "editor/KorrinLookAndFeel.h"
#include "resources/Resources.h"
#include "support/Rendering.h"
#include "plugin/tests/PluginInstanceTestAccess.h"

namespace
{
// Colours that pixels are checked against; direct getPixelAt comparisons below need an exact
// match, while differencesFrom allows a small per-level tolerance.
const juce::Colour grey (0xff808080), green (0xff00ff00), red (0xffff0000), white (0xffffffff);

// The fixture makes lookAndFeel the process-wide default before any test body builds a control, so
// every slider, panel and button paints with it; the destructor clears the default while
// lookAndFeel still exists, because members are destroyed only after the destructor body.
struct ControlsTest : ::testing::Test
{
    ControlsTest() { juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel); }
    ~ControlsTest() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    KorrinLookAndFeel lookAndFeel;
    // Members initialise in declaration order, so plugin must stay above params, whose reference
    // is taken from it.
    OlvexPluginInstance plugin;
    // A reference into plugin's parameter manager, valid for the fixture's lifetime; tests write
    // values through it and construct panels on it.
    OlvexParamsManager& params = PluginInstanceTestAccess::params (plugin);
};

/** A value slider as it should look: caption and value text in their colours on black, each
    whole (squeezed sideways where it is wider than the slider, never cut short). */
juce::Image expectedSlider (int w, int h, const juce::String& caption, const juce::String& value, juce::Colour valueColour)
{
    // The top tenth of the height is skipped; for 98 pixels this is (0, 9, 128, 88) and for 80
    // pixels (0, 8, 106, 72), the same areas SliderStyleRangesAndLayout expects from getTextArea.
    const juce::Rectangle<int> textArea (0, (int) (0.1f * (float) h), w, (int) (0.9f * (float) h));
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (juce::Colours::black);
    g.setColour (grey);
    // The caption is a quarter of the height tall and the value half of it, so the value font is
    // 49 at 98 pixels and 40 at 80, matching getBaseFontHeight.
    g.setFont (juce::Font (0.25f * (float) h));
    // One line each, allowed to be squeezed down to 0.7 of its width; the caption sits at the top
    // of the shared area and the value in its vertical centre.
    g.drawFittedText (caption, textArea, juce::Justification::centredTop, 1, 0.7f);
    g.setColour (valueColour);
    g.setFont (juce::Font (0.5f * (float) h));
    g.drawFittedText (value, textArea, juce::Justification::centred, 1, 0.7f);
    return image;
}

/** Pixels of a child's area in a rendering that differ from the expected picture of it. Glyph
    edges may differ by a level or two where the text lands at another place in the window. */
int differencesFrom (const juce::Image& rendering, juce::Rectangle<int> area, const juce::Image& expected)
{
    // The lambda maps window coordinates back to the expected image by subtracting the area's
    // top-left, so expected must be the child's own size; 2 is the per-level tolerance passed to
    // countDifferences.
    return krtest::countDifferences (
        rendering, area, [&] (int x, int y) { return expected.getPixelAt (x - area.getX(), y - area.getY()); }, 2);
}

// Maps a caption word to its slider class; an unknown word gives nullptr, which the value test
// asserts against, while the range test dereferences the result unchecked, so its table must hold
// known words only.
std::unique_ptr<MouseOverSlider> makeSlider (const juce::String& kind)
{
    if (kind == "INPUT")
        return std::make_unique<InputSlider>();
    if (kind == "ATTACK")
        return std::make_unique<AttackSlider>();
    if (kind == "VELTRIX")
        return std::make_unique<ClippingSlider>();
    if (kind == "WIDTH")
        return std::make_unique<WidthSlider>();
    if (kind == "RELEASE")
        return std::make_unique<ReleaseSlider>();
    if (kind == "OUTPUT")
        return std::make_unique<OutputSlider>();
    if (kind == "DRIVE")
        return std::make_unique<DriveSlider>();
    if (kind == "AMOUNT")
        return std::make_unique<AmountSlider>();
    if (kind == "FREQ")
        return std::make_unique<FreqSlider>();
    return nullptr;
}

// Only WidthSlider and ReleaseSlider carry isActive; for every other kind this does nothing, which
// is why their cases all pass false.
void setActive (MouseOverSlider& slider, bool active)
{
    if (auto* w = dynamic_cast<WidthSlider*> (&slider))
        w->isActive = active;
    if (auto* r = dynamic_cast<ReleaseSlider*> (&slider))
        r->isActive = active;
}
}

// Each case is rendered at both panel sizes, compared whole against expectedSlider, then its value
// colour is checked on its own.
TEST_F (ControlsTest, EachSliderKindShowsTheHostsValueTextInItsColour)
{
    struct Case
    {
        const char* kind;
        double value;
        bool active;
        const char* caption;
        const char* text;
        juce::Colour colour;
    };

    // The table expects, among others: the sign kept on a value that rounds to zero (INPUT 0.001
    // gives "+0.0"), VELTRIX red only at exactly 1.0 although 0.995 also shows "100", and WIDTH
    // and RELEASE grey when inactive.
    const Case cases[] = {
        { "INPUT", 0.0, false, "INPUT dB", "0.0", green },
        { "INPUT", 0.001, false, "INPUT dB", "+0.0", green },
        { "INPUT", 0.5, false, "INPUT dB", "+10.0", green },
        { "INPUT", 1.0, false, "INPUT dB", "+20.0", green },
        { "OUTPUT", 0.75, false, "OUTPUT dB", "0.0", green },
        { "OUTPUT", 0.8, false, "OUTPUT dB", "+1.0", green },
        { "OUTPUT", 0.7, false, "OUTPUT dB", "-1.0", green },
        { "OUTPUT", 0.0, false, "OUTPUT dB", "-15.0", green },
        { "OUTPUT", 1.0, false, "OUTPUT dB", "+5.0", green },
        { "WIDTH", 0.5, false, "WIDTH dB", "0.0", grey },
        { "WIDTH", 0.5, true, "WIDTH dB", "0.0", green },
        { "WIDTH", 1.0, true, "WIDTH dB", "+8.0", green },
        { "WIDTH", 0.0, false, "WIDTH dB", "-8.0", grey },
        { "WIDTH", 0.49, true, "WIDTH dB", "-0.2", green },
        { "VELTRIX", 1.0, false, "VELTRIX %", "100", red },
        { "VELTRIX", 0.995, false, "VELTRIX %", "100", green },
        { "VELTRIX", 0.06, false, "VELTRIX %", "6", green },
        { "VELTRIX", 0.0, false, "VELTRIX %", "0", green },
        { "RELEASE", 0.0, true, "RELEASE ms", "10", green },   // clamped to 1/130
        { "RELEASE", 1.0, true, "RELEASE ms", "1300", green },
        { "RELEASE", 6.0 / 13.0, true, "RELEASE ms", "600", green },
        { "RELEASE", 6.0 / 13.0, false, "RELEASE ms", "600", grey },
        { "ATTACK", 0.0, false, "ATTACK ms", "0.1", green },   // clamped to 0.0004
        { "ATTACK", 1.0, false, "ATTACK ms", "250.0", green },
        { "ATTACK", 0.06, false, "ATTACK ms", "15.0", green },
        { "DRIVE", 0.0, false, "DRIVE %", "1", green },   // clamped to 0.01
        { "DRIVE", 0.025, false, "DRIVE %", "5", green },
        { "DRIVE", 0.45, false, "DRIVE %", "45", green },
        { "AMOUNT", 1.0, false, "AMOUNT %", "100", green },
        { "AMOUNT", 0.0, false, "AMOUNT %", "1", green },
        { "FREQ", 0.0, false, "FREQ Hz", "35", green },
        { "FREQ", 0.5, false, "FREQ Hz", "1250", green },
        { "FREQ", 1.0, false, "FREQ Hz", "23000", green },
        { "FREQ", 0.613, false, "FREQ Hz", "4000", green },
        { "FREQ", 0.065, false, "FREQ Hz", "56", green },
    };

    for (const auto& c : cases)
    {
        // Labels failures with the case, since many cases run in one test.
        SCOPED_TRACE (juce::String (c.kind) + " at " + juce::String (c.value) + (c.active ? ", active" : ""));

        // Both panel sizes: the limiter panel's 128 x 98 and the colour panel's 106 x 80.
        for (auto size : { juce::Point<int> (128, 98), juce::Point<int> (106, 80) })
        {
            // A fresh slider per size, so neither value nor active state carries over from the
            // previous size.
            auto slider = makeSlider (c.kind);
            ASSERT_NE (slider, nullptr);
            slider->setSize (size.x, size.y);
            // Sets the value without notifying listeners; only the painting is under test.
            slider->setValue (c.value, juce::dontSendNotification);
            setActive (*slider, c.active);

            // Rendered by the software renderer through the shared support helper.
            const auto image = krtest::render (*slider);
            EXPECT_EQ (differencesFrom (image, slider->getLocalBounds(), expectedSlider (size.x, size.y, c.caption, c.text, c.colour)), 0);

            // The value text's own colour, below the caption.
            const int valueTop = slider->getTextArea().getY() + size.y / 4 + 2;
            // The region starts below the caption: text area top plus the caption's quarter-height
            // font plus 2, e.g. 9 + 24 + 2 = 35 at 98 pixels, so grey caption pixels are left out.
            EXPECT_EQ (krtest::brightest (image, { 0, valueTop, size.x, size.y - valueTop }), c.colour);
        }
    }
}

// Every slider kind shares one style; only the lower ends of the ranges differ.
TEST_F (ControlsTest, SliderStyleRangesAndLayout)
{
    // The raised lower bounds are the clamps noted in the value test: 0.0004 for ATTACK, 1/130 for
    // RELEASE, 0.01 for DRIVE and AMOUNT, so setting 0.0 shows the lowest value instead.
    const std::pair<const char*, juce::Range<double>> ranges[] = {
        { "INPUT", { 0.0, 1.0 } },
        { "ATTACK", { 0.0004, 1.0 } },
        { "VELTRIX", { 0.0, 1.0 } },
        { "WIDTH", { 0.0, 1.0 } },
        { "RELEASE", { 1.0 / 130.0, 1.0 } },
        { "OUTPUT", { 0.0, 1.0 } },
        { "DRIVE", { 0.01, 1.0 } },
        { "AMOUNT", { 0.01, 1.0 } },
        { "FREQ", { 0.0, 1.0 } },
    };

    for (const auto& [kind, range] : ranges)
    {
        SCOPED_TRACE (kind);
        auto slider = makeSlider (kind);
        EXPECT_EQ (slider->getRange(), range);
        // An interval of 0 means the value is continuous, not snapped to steps.
        EXPECT_EQ (slider->getInterval(), 0.0);
        EXPECT_EQ (slider->getSliderStyle(), juce::Slider::RotaryVerticalDrag);
        EXPECT_EQ (slider->getTextBoxPosition(), juce::Slider::NoTextBox);
        EXPECT_EQ (slider->getMouseDragSensitivity(), 250);
        // Opaque because the slider fills its whole bounds, as the black fill in expectedSlider
        // assumes.
        EXPECT_TRUE (slider->isOpaque());
        EXPECT_FALSE (slider->isHighlighted());
    }

    OutputSlider limiterSized, colourSized;
    limiterSized.setSize (128, 98);
    colourSized.setSize (106, 80);
    // The base font height is half the height: 98 gives 49 and 80 gives 40.
    EXPECT_EQ (limiterSized.getBaseFontHeight(), 49.0f);
    EXPECT_EQ (limiterSized.getTextArea(), juce::Rectangle<int> (0, 9, 128, 88));
    EXPECT_EQ (colourSized.getBaseFontHeight(), 40.0f);
    EXPECT_EQ (colourSized.getTextArea(), juce::Rectangle<int> (0, 8, 106, 72));
}

// RELEASE goes grey when I-RELEASE is on, WIDTH turns green when M/S is on, and the middle column
// shows VELTRIX instead of ATTACK when the clipper is on.
TEST_F (ControlsTest, LimiterPanelFollowsItsSwitches)
{
    struct Case
    {
        float clipping, iRelease, ms;
        bool veltrixShown;
        juce::Colour releaseColour, widthColour;
    };

    // 0.5 is off and 0.51 is on, so each switch counts as on only above one half.
    const Case cases[] = {
        { 0.5f, 0.5f, 0.5f, false, green, grey },
        { 0.51f, 0.51f, 0.51f, true, grey, green },
        { 0.0f, 1.0f, 1.0f, false, grey, green },
        { 1.0f, 0.0f, 0.0f, true, green, grey },
    };

    // With these at 1.0 the expected texts are "100" in red, "1300" and "+8.0"; attack is not set,
    // and the test expects its display as "15.0".
    params.setParamValue (nullptr, ParamData::veltrix, 1.0f);
    params.setParamValue (nullptr, ParamData::release, 1.0f);
    params.setParamValue (nullptr, ParamData::width, 1.0f);

    // The first pass sets the switches before the panel exists, so it must read them when
    // constructed; the second sets them afterwards, so it must follow changes.
    for (bool changedAfterOpening : { false, true })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String ("clipping ") + juce::String (c.clipping) + ", I-RELEASE " + juce::String (c.iRelease)
                          + ", MS " + juce::String (c.ms) + (changedAfterOpening ? ", changed while open" : ", at opening"));

            // Parks the three switches at 0.25 first, so that each value applied after opening is
            // a real change, even the off values 0.5 and 0.0.
            if (changedAfterOpening)
                for (int i : { ParamData::clippingEngage, ParamData::iRelease, ParamData::msProcessing })
                    params.setParamValue (nullptr, i, 0.25f);

            std::unique_ptr<LimiterComponent> panel;

            const auto apply = [&] {
                params.setParamValue (nullptr, ParamData::clippingEngage, c.clipping);
                params.setParamValue (nullptr, ParamData::iRelease, c.iRelease);
                params.setParamValue (nullptr, ParamData::msProcessing, c.ms);
            };

            if (changedAfterOpening)
            {
                panel = std::make_unique<LimiterComponent> (params);
                apply();
            }
            else
            {
                apply();
                panel = std::make_unique<LimiterComponent> (params);
            }

            // Sizing lays out the children; the visibility checks rely on it having happened.
            panel->setSize (650, 100);
            EXPECT_EQ (panel->clippingSlider.isVisible(), c.veltrixShown);
            // Comparing two bools with EXPECT_NE checks that the attack and clipping sliders are
            // never both shown nor both hidden.
            EXPECT_NE (panel->attackSlider.isVisible(), c.veltrixShown) << "exactly one of the two is shown";

            const auto image = krtest::render (*panel);
            // The middle column, where ATTACK and VELTRIX share the same bounds.
            const juce::Rectangle<int> middle (131, 1, 128, 98);
            const auto expectedMiddle = c.veltrixShown ? expectedSlider (128, 98, "VELTRIX %", "100", red)
                                                       : expectedSlider (128, 98, "ATTACK ms", "15.0", green);
            EXPECT_EQ (differencesFrom (image, middle, expectedMiddle), 0);
            EXPECT_EQ (differencesFrom (image, { 391, 1, 128, 98 }, expectedSlider (128, 98, "RELEASE ms", "1300", c.releaseColour)), 0);
            EXPECT_EQ (differencesFrom (image, { 261, 1, 128, 98 }, expectedSlider (128, 98, "WIDTH dB", "+8.0", c.widthColour)), 0);
        }
}

// Opened with input 0.5 and output 0.7, which the value test maps to "+10.0" and "-1.0".
TEST_F (ControlsTest, LimiterPanelLayoutValuesAndFrame)
{
    params.setParamValue (nullptr, ParamData::inputLevel, 0.5f);
    params.setParamValue (nullptr, ParamData::outputLevel, 0.7f);
    LimiterComponent panel (params);
    panel.setSize (650, 100);

    // Six 128-wide columns start at 1 + 130 n, leaving one-pixel gaps for the lines at 130, 260,
    // 390 and 520 and the frame at 0 and 649.
    const std::pair<juce::Component*, juce::Rectangle<int>> layout[] = {
        { &panel.inputSlider, { 1, 1, 128, 98 } },
        { &panel.attackSlider, { 131, 1, 128, 98 } },
        { &panel.clippingSlider, { 131, 1, 128, 98 } },
        { &panel.widthSlider, { 261, 1, 128, 98 } },
        { &panel.releaseSlider, { 391, 1, 128, 98 } },
        { &panel.outputSlider, { 521, 1, 128, 98 } },
    };

    for (const auto& [child, bounds] : layout)
        EXPECT_EQ (child->getBounds(), bounds);

    auto image = krtest::render (panel);
    EXPECT_EQ (differencesFrom (image, { 1, 1, 128, 98 }, expectedSlider (128, 98, "INPUT dB", "+10.0", green)), 0);
    EXPECT_EQ (differencesFrom (image, { 521, 1, 128, 98 }, expectedSlider (128, 98, "OUTPUT dB", "-1.0", green)), 0);

    // The frame and the four column lines in the gaps between the sliders.
    for (int x : { 0, 130, 260, 390, 520, 649 })
        for (int y : { 0, 50, 99 })
            EXPECT_EQ (image.getPixelAt (x, y), grey) << x << ", " << y;

    // Changing a parameter after opening must show in the next render without rebuilding the
    // panel.
    params.setParamValue (nullptr, ParamData::outputLevel, 0.8f);
    image = krtest::render (panel);
    EXPECT_EQ (differencesFrom (image, { 521, 1, 128, 98 }, expectedSlider (128, 98, "OUTPUT dB", "+1.0", green)), 0);

    // A hidden slider follows its parameter too, and shows it once switched in.
    params.setParamValue (nullptr, ParamData::attack, 1.0f);
    // The clipper hides the attack slider; attack is then changed while it is hidden.
    params.setParamValue (nullptr, ParamData::clippingEngage, 1.0f);
    params.setParamValue (nullptr, ParamData::attack, 0.06f);
    params.setParamValue (nullptr, ParamData::clippingEngage, 0.0f);
    // The float parameter value widened to double, which the hidden slider must already hold.
    EXPECT_EQ (panel.attackSlider.getValue(), (double) 0.06f);
}

// Each diagram is eight 20-pixel-spaced bars; even-numbered bars are fixed and odd-numbered ones
// grow in whole steps of the amount.
TEST_F (ControlsTest, ColourGraphBarsGrowWithTheAmount)
{
    struct Case
    {
        float amount;
        int growing;
    };   // height of the first growing bar: 5 (k + 1)
    // The table's values show one step per 0.05 of amount: 0.049 stays at 5, 0.05 gives 10, 0.5
    // gives 55 and 1.0 gives 105.
    const Case cases[] = { { 0.0f, 5 }, { 0.049f, 5 }, { 0.05f, 10 }, { 0.5f, 55 }, { 1.0f, 105 } };

    /** The lit height of a 2-pixel bar standing on the base line (row 101, drawn over rows 100 and 101). */
    const auto barHeight = [] (const juce::Image& image, int x) {
        // Counting starts at row 100 and climbs while pixels are white, so a column with only the
        // base line measures 1; the scan stops at row 0, which caps any reading at 101.
        int top = 100;
        while (top > 0 && image.getPixelAt (x, top - 1) == white)
            --top;
        return 101 - top;
    };

    for (bool odd : { true, false })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (odd ? "odd" : "even") + " at " + juce::String (c.amount));
            // The graph sizes itself to 205 x 105 when constructed; no setSize is called.
            ColorGraphComponent graph (odd);
            EXPECT_EQ (graph.getWidth(), 205);
            EXPECT_EQ (graph.getHeight(), 105);
            EXPECT_TRUE (graph.isOpaque());
            // Set directly, with no parameter involved.
            graph.amount = c.amount;
            const auto image = krtest::render (graph);

            // Bar i stands at x0 + 20 i, so the odd diagram's bars start at 42 and the even one's
            // at 22; x 22 in the odd diagram holds its fixed first bar.
            const int x0 = odd ? 22 : 2;
            // k + 1 from the table, e.g. 55 / 5 = 11 at amount 0.5.
            const int k1 = c.growing / 5;

            for (int i = 1; i <= 8; ++i)
            {
                // Odd-numbered bars scale by 5, 4, 3 and 2 for i = 1, 3, 5, 7; at amount 0.5 these
                // are 55, 44, 33 and 22.
                const int expected = i % 2 == 0 ? 10 : (6 - (i + 1) / 2) * k1;
                // Bars taller than the diagram are cut at its top edge.
                EXPECT_EQ (barHeight (image, x0 + 20 * i), juce::jmin (expected, 101)) << "bar " << i;
                // growingBarHeight is not capped: at amount 1.0 it must give 105 while only 101
                // pixels show.
                EXPECT_EQ (ColorGraphComponent::growingBarHeight (i, c.amount), expected) << "bar " << i;
            }

            if (odd)
                EXPECT_EQ (barHeight (image, 22), 10) << "the odd stage's fixed first bar";
            else
                EXPECT_EQ (barHeight (image, 182), 1) << "eight bars only: nothing but the base line";
            EXPECT_EQ (image.getPixelAt (2, 50), white) << "axis";
            EXPECT_EQ (image.getPixelAt (150, 101), white) << "base line";
            // A column between two bars stays black.
            EXPECT_EQ (image.getPixelAt (32, 50), juce::Colour (0xff000000));
        }
}

TEST_F (ControlsTest, ColourPanelLayoutTitlesAndDiagrams)
{
    // oddFrequency 0.613 shows "4000"; evenAmount 0 is below the AMOUNT slider's 0.01 minimum, so
    // the slider shows "1".
    params.setParamValue (nullptr, ParamData::oddAmount, 0.5f);
    params.setParamValue (nullptr, ParamData::evenAmount, 0.0f);
    params.setParamValue (nullptr, ParamData::oddFrequency, 0.613f);
    ColorComponent panel (params);
    panel.setSize (650, 250);

    EXPECT_EQ (panel.oddGraph.amount, 0.5f);
    EXPECT_EQ (panel.evenGraph.amount, 0.0f) << "the diagram takes the parameter, not the slider's clamped 0.01";
    EXPECT_EQ (panel.evenAmountSlider.getValue(), 0.01);

    // The diagrams sit one per half, 325 apart; six 106-wide sliders step by 108 with a wider gap
    // at the central divider (217 + 106 = 323, then 326).
    const std::pair<juce::Component*, juce::Rectangle<int>> layout[] = {
        { &panel.oddGraph, { 61, 32, 205, 105 } },
        { &panel.evenGraph, { 386, 32, 205, 105 } },
        { &panel.oddDriveSlider, { 1, 169, 106, 80 } },
        { &panel.oddFreqSlider, { 109, 169, 106, 80 } },
        { &panel.oddAmountSlider, { 217, 169, 106, 80 } },
        { &panel.evenDriveSlider, { 326, 169, 106, 80 } },
        { &panel.evenFreqSlider, { 434, 169, 106, 80 } },
        { &panel.evenAmountSlider, { 542, 169, 106, 80 } },
    };

    for (const auto& [child, bounds] : layout)
        EXPECT_EQ (child->getBounds(), bounds);

    const auto image = krtest::render (panel);
    EXPECT_EQ (differencesFrom (image, { 109, 169, 106, 80 }, expectedSlider (106, 80, "FREQ Hz", "4000", green)), 0);
    EXPECT_EQ (differencesFrom (image, { 542, 169, 106, 80 }, expectedSlider (106, 80, "AMOUNT %", "1", green)), 0);

    // Grey points on the central divider at 325, the horizontal line at row 168, the short lines
    // between sliders and the left and right frame.
    for (const auto& [x, y] : { std::pair (325, 100), std::pair (325, 200), std::pair (10, 168), std::pair (640, 168),
                                std::pair (108, 200), std::pair (216, 200), std::pair (432, 200), std::pair (540, 200),
                                std::pair (0, 100), std::pair (649, 100) })
        EXPECT_EQ (image.getPixelAt (x, y), grey) << x << ", " << y;

    EXPECT_EQ (image.getPixelAt (108, 150), juce::Colour (0xff000000)) << "the short lines start at the horizontal one";

    // renderText draws into a full panel-sized image, so its pixels are compared at unshifted
    // panel coordinates and with zero tolerance.
    const auto titles = krtest::renderText ("ODD COLOR", 650, 250, { 0, 0, 325, 30 }, 20.0f, white, juce::Justification::centred);
    EXPECT_EQ (krtest::countDifferences (
                   image, { 1, 1, 323, 29 }, [&] (int x, int y) { return titles.getPixelAt (x, y); }, 0),
               0);
    const auto evenTitle = krtest::renderText ("EVEN COLOR", 650, 250, { 325, 0, 325, 30 }, 20.0f, white, juce::Justification::centred);
    EXPECT_EQ (krtest::countDifferences (
                   image, { 326, 1, 323, 29 }, [&] (int x, int y) { return evenTitle.getPixelAt (x, y); }, 0),
               0);

    // The odd diagram at 0.5: first growing bar 55 pixels, drawn at panel x 61 + 42.
    EXPECT_EQ (image.getPixelAt (61 + 42, 32 + 101 - 55), white);
    EXPECT_EQ (image.getPixelAt (61 + 42, 32 + 101 - 56), juce::Colour (0xff000000));
}

// Each diagram's amount tracks only its own amount parameter after the panel is built.
TEST_F (ControlsTest, ColourDiagramsFollowOnlyTheirAmounts)
{
    ColorComponent panel (params);
    panel.setSize (650, 250);

    params.setParamValue (nullptr, ParamData::evenAmount, 0.3f);
    EXPECT_EQ (panel.evenGraph.amount, 0.3f);
    EXPECT_EQ (panel.evenAmountSlider.getValue(), (double) 0.3f);

    // ENGAGE of the stages is the switch column's, not this panel's.
    params.setParamValue (nullptr, ParamData::oddEngage, 1.0f);
    params.setParamValue (nullptr, ParamData::evenEngage, 1.0f);
    EXPECT_EQ (panel.evenGraph.amount, 0.3f);
    // oddAmount was never set here, so the odd diagram must still hold the parameter's default.
    EXPECT_EQ (panel.oddGraph.amount, ParamData::paramDefault[ParamData::oddAmount]);
}

TEST_F (ControlsTest, SwitchButtonsShowOnAboveOneHalf)
{
    struct Case
    {
        float value;
        bool on;
    };
    // The test expects NaN to show as off, like any value not above one half.
    const Case cases[] = { { 0.5f, false }, { 0.51f, true }, { 0.0f, false }, { 1.0f, true }, { std::numeric_limits<float>::quiet_NaN(), false } };

    const std::pair<int, const char*> switches[] = {
        { ParamData::engage, "ENGAGE" },
        { ParamData::clippingEngage, "CLIPPER" },
        { ParamData::msProcessing, "M/S" },
        { ParamData::iRelease, "IREL" },
        { ParamData::oddEngage, "ODD" },
        { ParamData::evenEngage, "EVEN" },
    };

    // Loaded once and drawn into every expected button.
    const auto face = Resources::buttonFace();

    /** One button as it should look: picture, caption over it, ON or OFF under it. */
    const auto expectedButton = [&] (const char* caption, bool on) {
        // Matches each button's 100 x 74 bounds; the caption sits at the bottom of the upper half
        // and ON or OFF at the top of the lower half.
        juce::Image image (juce::Image::ARGB, 100, 74, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        g.drawImageAt (face, 0, 0);
        g.setColour (white);
        g.setFont (juce::Font (24.0f));
        g.drawText (caption, juce::Rectangle<int> (0, 0, 100, 37), juce::Justification::centredBottom, true);
        g.setColour (on ? red : grey);
        g.drawText (on ? "ON" : "OFF", juce::Rectangle<int> (0, 37, 100, 37), juce::Justification::centredTop, true);
        return image;
    };

    for (const auto& c : cases)
        for (const auto& [index, caption] : switches)
        {
            SCOPED_TRACE (juce::String (caption) + " at " + juce::String (c.value));
            // Set before the column is built, so the toggle state must come from construction;
            // values from earlier iterations stay on the other switches.
            params.setParamValue (nullptr, index, c.value);
            SwitchComponent column (params, plugin);
            column.setSize (102, 600);

            LimiterButton* button = nullptr;
            // Looks the button up by its caption among the column's children.
            for (auto* child : column.getChildren())
                if (auto* b = dynamic_cast<LimiterButton*> (child); b != nullptr && b->caption == caption)
                    button = b;

            ASSERT_NE (button, nullptr);
            EXPECT_EQ (button->getToggleState(), c.on);
            const auto image = krtest::render (column);
            EXPECT_EQ (differencesFrom (image, button->getBounds(), expectedButton (caption, c.on)), 0);
        }
}

// The button tops are not evenly spaced (gaps of 86 to 88 pixels), so each one is listed.
TEST_F (ControlsTest, SwitchColumnLayoutFrameAndReset)
{
    SwitchComponent column (params, plugin);
    column.setSize (102, 600);

    const std::pair<juce::Button*, juce::Rectangle<int>> layout[] = {
        { &column.engageButton, { 1, 1, 100, 74 } },
        { &column.clipperButton, { 1, 87, 100, 74 } },
        { &column.msButton, { 1, 175, 100, 74 } },
        { &column.iReleaseButton, { 1, 262, 100, 74 } },
        { &column.oddButton, { 1, 350, 100, 74 } },
        { &column.evenButton, { 1, 437, 100, 74 } },
        { &column.resetButton, { 1, 525, 100, 74 } },
    };

    for (const auto& [button, bounds] : layout)
    {
        EXPECT_EQ (button->getBounds(), bounds);
        EXPECT_TRUE (button->isOpaque());
        // Every button toggles when clicked except RESET.
        EXPECT_EQ (button->getClickingTogglesState(), button != &column.resetButton);
    }

    // The column is not opaque even though each of its buttons is.
    EXPECT_FALSE (column.isOpaque());

    const auto image = krtest::render (column);

    // Grey points on the left, right, top and bottom frame edges.
    for (const auto& [x, y] : { std::pair (0, 300), std::pair (101, 300), std::pair (50, 0), std::pair (50, 599) })
        EXPECT_EQ (image.getPixelAt (x, y), grey) << x << ", " << y;

    // RESET: the caption in the middle of the face, no ON or OFF.
    juce::Image expected (juce::Image::ARGB, 100, 74, true, juce::SoftwareImageType());
    {
        juce::Graphics g (expected);
        g.fillAll (juce::Colours::black);
        g.drawImageAt (Resources::buttonFace(), 0, 0);
        g.setColour (white);
        g.setFont (juce::Font (24.0f));
        // Centred over the whole face, since RESET has no state line.
        g.drawText ("RESET", juce::Rectangle<int> (0, 0, 100, 74), juce::Justification::centred, true);
    }
    EXPECT_EQ (differencesFrom (image, { 1, 525, 100, 74 }, expected), 0);
}
