/*
 * Checks KorrinLookAndFeel by drawing with it and reading pixels back. The fixture installs its
 * own instance as JUCE's default look-and-feel for each test and clears it afterwards. draw runs
 * one paint callback on a fresh software image already filled with a background colour. Colour ids
 * are compared with a fixed table and shapes are probed at single pixels. Text is compared pixel
 * for pixel with a reference image drawn directly through Graphics, using the colour, font and
 * rectangle the look-and-feel is expected to use.
 */
#include <gtest/gtest.h>
#include "editor/KorrinLookAndFeel.h"
#include "support/Rendering.h"

namespace
{
struct LookAndFeelTest : ::testing::Test
{
    // Installing lnf as the default makes plain juce::Font objects resolve their typeface through
    // it; TearDown resets the default so no later test keeps a pointer to this fixture's member
    // after it is destroyed.
    void SetUp() override { juce::LookAndFeel::setDefaultLookAndFeel (&lnf); }
    void TearDown() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    /** Runs one drawing call on a black image of the given size. */
    static juce::Image draw (int w, int h, const std::function<void (juce::Graphics&)>& paint, juce::Colour background = juce::Colours::black)
    {
        // The image is cleared and then filled, so every pixel the paint call leaves alone reads
        // back as exactly the background colour.
        juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        g.fillAll (background);
        paint (g);
        return image;
    }

    KorrinLookAndFeel lnf;
};
}

TEST_F (LookAndFeelTest, EveryFontGetsLatoRegular)
{
    // The typeface for a plain 15-pixel font is the reference that every other request is compared
    // against, by pointer.
    const auto plain = lnf.getTypefaceForFont (juce::Font (15.0f));
    ASSERT_NE (plain, nullptr);
    EXPECT_EQ (plain->getName(), "Lato");
    EXPECT_EQ (plain->getStyle(), "Regular");

    // A bold font, another family in italic and Lato's own Bold style all get the identical
    // Regular object, so size, style and family name are ignored.
    for (const auto& font : { juce::Font (30.0f, juce::Font::bold), juce::Font ("Courier", 12.0f, juce::Font::italic),
                              juce::Font ("Lato", "Bold", 10.0f) })
        EXPECT_EQ (lnf.getTypefaceForFont (font).get(), plain.get());

    // Installed as the default, it is what fonts without a typeface of their own resolve to.
    EXPECT_EQ (juce::Font (juce::Font::getDefaultSansSerifFontName(), 20.0f, juce::Font::bold).getTypefacePtr()->getName(), "Lato");
}

TEST_F (LookAndFeelTest, ColourTable)
{
    // Each entry pairs a colour id with the exact ARGB value findColour must return; the
    // 0x00000000 entries are fully transparent.
    const std::pair<int, juce::uint32> table[] = {
        { juce::TextButton::buttonColourId, 0xff404040 },
        { juce::TextButton::buttonOnColourId, 0xff404040 },
        { juce::TextButton::textColourOffId, 0xffa0a0a0 },
        { juce::TextButton::textColourOnId, 0xffa0a0a0 },
        { juce::ToggleButton::textColourId, 0xffa0a0a0 },
        { juce::ToggleButton::tickColourId, 0xffa0a0a0 },
        { juce::ComboBox::backgroundColourId, 0xff404040 },
        { juce::ComboBox::textColourId, 0xffa0a0a0 },
        { juce::ComboBox::outlineColourId, 0xffa0a0a0 },
        { juce::ComboBox::buttonColourId, 0xff262626 },
        { juce::ComboBox::arrowColourId, 0xffa0a0a0 },
        { juce::Label::backgroundColourId, 0x00000000 },
        { juce::Label::textColourId, 0xffa0a0a0 },
        { juce::Label::outlineColourId, 0x00000000 },
        { juce::Label::backgroundWhenEditingColourId, 0xff262626 },
        { juce::Label::textWhenEditingColourId, 0xffe0e0e0 },
        { juce::Label::outlineWhenEditingColourId, 0x00000000 },
        { juce::TextEditor::highlightColourId, 0xff404040 },
        { juce::TextEditor::highlightedTextColourId, 0xffe0e0e0 },
        { juce::CaretComponent::caretColourId, 0xffe0e0e0 },
        { juce::PopupMenu::backgroundColourId, 0xff404040 },
        { juce::PopupMenu::textColourId, 0xffa0a0a0 },
        { juce::PopupMenu::headerTextColourId, 0xffa0a0a0 },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xff262626 },
        { juce::PopupMenu::highlightedTextColourId, 0xffe0e0e0 },
        { juce::AlertWindow::backgroundColourId, 0xff404040 },
        { juce::AlertWindow::textColourId, 0xffa0a0a0 },
        { juce::AlertWindow::outlineColourId, 0xff000000 },
        { juce::Slider::thumbColourId, 0xffa0a0a0 },
        { juce::Slider::trackColourId, 0xff404040 },
    };

    // std::hex makes a failing colour id print in hexadecimal.
    for (const auto& [id, argb] : table)
        EXPECT_EQ (lnf.findColour (id).getARGB(), argb) << std::hex << "colour id 0x" << id;

    EXPECT_EQ (lnf.getAlertWindowButtonHeight(), 22);
}

TEST_F (LookAndFeelTest, TextButtonBackgroundAndText)
{
    juce::TextButton button ("Reset");
    button.setSize (100, 22);
    // The button looks this up through the default look-and-feel installed in SetUp, so base is
    // the table's buttonColourId value.
    const auto base = button.findColour (juce::TextButton::buttonColourId);

    struct Case
    {
        bool over, down, toggled;
        juce::uint32 fill, text;
    };
    const Case cases[] = {
        { false, false, false, 0xff333333, 0xffa0a0a0 },
        { true, false, false, 0xff5a5a5a, 0xffe0e0e0 },
        { true, true, false, 0xff1a1a1a, 0xffe0e0e0 },
        { false, false, true, 0xff1a1a1a, 0xffe0e0e0 },
    };

    for (const auto& c : cases)
    {
        // Labels any failure with the case's fill value in hex, since the cases have no names.
        SCOPED_TRACE (juce::String::toHexString ((int) c.fill));
        // The toggle state is read from the button itself, not passed to the drawing calls, so it
        // must be set before each draw.
        button.setToggleState (c.toggled, juce::dontSendNotification);

        const auto image = draw (100, 22, [&] (juce::Graphics& g) {
            lnf.drawButtonBackground (g, button, base, c.over, c.down);
            lnf.drawButtonText (g, button, c.over, c.down);
        });

        // Pixels just inside the top-left and bottom-right corners must both carry the fill, so
        // the background covers the whole button.
        EXPECT_EQ (image.getPixelAt (1, 1).getARGB(), c.fill);
        EXPECT_EQ (image.getPixelAt (98, 20).getARGB(), c.fill);

        // The reference draws the label on the expected fill: 17.6 is 0.8 of the 22-pixel height,
        // and (7, 4, 86, 14) leaves 7 pixels each side and 4 above and below, with up to two
        // lines.
        const auto expected = draw (
            100, 22, [&] (juce::Graphics& g) {
                g.setColour (juce::Colour (c.text));
                g.setFont (juce::Font (17.6f));
                g.drawFittedText ("Reset", 7, 4, 86, 14, juce::Justification::centred, 2);
            },
            juce::Colour (c.fill));

        // Every pixel of the whole button must match the reference, so any change to text colour,
        // font size, inset or justification fails here.
        EXPECT_EQ (krtest::countDifferences (
                       image, image.getBounds(), [&] (int x, int y) { return expected.getPixelAt (x, y); }, 0),
                   0);
    }

    // Narrower than its two indents: background only.
    button.setToggleState (false, juce::dontSendNotification);
    // Six pixels is less than the 14 taken by two 7-pixel indents, so no text area remains and
    // every pixel must be the plain fill.
    button.setSize (6, 22);
    const auto narrow = draw (6, 22, [&] (juce::Graphics& g) {
        lnf.drawButtonBackground (g, button, base, false, false);
        lnf.drawButtonText (g, button, false, false);
    });

    EXPECT_EQ (krtest::countDifferences (
                   narrow, narrow.getBounds(), [] (int, int) { return juce::Colour (0xff333333); }, 0),
               0);
}

TEST_F (LookAndFeelTest, ToggleButtonGlyphAndText)
{
    juce::ToggleButton withText ("Show level");
    juce::ToggleButton withoutText;

    // A labelled and an empty button are each drawn unticked and ticked; the glyph checks hold for
    // all four images.
    for (auto* button : { &withText, &withoutText })
    {
        for (bool ticked : { false, true })
        {
            SCOPED_TRACE (button->getButtonText() + (ticked ? " ticked" : ""));
            button->setSize (200, 22);
            button->setToggleState (ticked, juce::dontSendNotification);
            const auto image = draw (200, 22, [&] (juce::Graphics& g) { lnf.drawToggleButton (g, *button, false, false); });

            // The glyph fills (3, 3, 16, 16) with a 2-pixel stroke: the left edge at x 3, the
            // bottom edge at y 19 (left of its gap), nothing outside.
            EXPECT_EQ (image.getPixelAt (3, 11), juce::Colour (0xffa0a0a0));
            EXPECT_EQ (image.getPixelAt (5, 19), juce::Colour (0xffa0a0a0));
            EXPECT_EQ (image.getPixelAt (0, 11), juce::Colour (0xff000000));
            // Ticking changes three places at once: the tick appears, the top-right corner of the
            // box opens and a gap opens in the bottom edge; these probes use a brightness
            // threshold, not an exact colour.
            EXPECT_EQ (image.getPixelAt (11, 14).getBrightness() > 0.3f, ticked) << "the tick's lowest point";
            EXPECT_EQ (image.getPixelAt (19, 4).getBrightness() > 0.3f, ! ticked) << "the box is open at its top right";
            EXPECT_EQ (image.getPixelAt (11, 19).getBrightness() > 0.3f, ! ticked) << "the gap in the bottom edge";

            // The text starts at x 22, right of the glyph's 3 + 16 pixels plus 3, at font height
            // 20 on one left-aligned, vertically centred line.
            const auto expected = draw (200, 22, [&] (juce::Graphics& g) {
                g.setColour (juce::Colour (0xffa0a0a0));
                g.setFont (juce::Font (20.0f));
                g.drawFittedText (button->getButtonText(), 22, 0, 178, 22, juce::Justification::centredLeft, 1);
            });

            EXPECT_EQ (krtest::countDifferences (
                           image, { 22, 0, 178, 22 }, [&] (int x, int y) { return expected.getPixelAt (x, y); }, 0),
                       0);
            // An empty label would match a blank reference too, so hasInk confirms that text is
            // drawn for the labelled button and nothing for the other.
            EXPECT_EQ (krtest::hasInk (image, { 22, 0, 178, 22 }), button == &withText);
        }
    }
}

TEST_F (LookAndFeelTest, ComboBoxArrowsFadeWhenDisabled)
{
    juce::ComboBox box;
    box.setSize (120, 24);

    // The enabled flag is read from the box while drawing, so it is set before each paint; the
    // arrow area spans x 96 to 120.
    auto paint = [&] (bool enabled) {
        box.setEnabled (enabled);
        return draw (120, 24, [&] (juce::Graphics& g) { lnf.drawComboBox (g, 120, 24, false, 96, 0, 24, 24, box); });
    };

    // Declarators are initialised in order, so the enabled image is drawn before the box is
    // disabled.
    const auto enabled = paint (true), disabled = paint (false);

    EXPECT_EQ (enabled.getPixelAt (0, 12), juce::Colour (0xffa0a0a0)) << "outline";
    EXPECT_EQ (enabled.getPixelAt (50, 12), juce::Colour (0xff404040)) << "background";
    // x 108 is the middle of the 24-pixel arrow area starting at 96; the arrows sit above and
    // below y 12, where the background shows through.
    EXPECT_EQ (enabled.getPixelAt (108, 8), juce::Colour (0xffa0a0a0)) << "up arrow";
    EXPECT_EQ (enabled.getPixelAt (108, 16), juce::Colour (0xffa0a0a0)) << "down arrow";
    EXPECT_EQ (enabled.getPixelAt (108, 12), juce::Colour (0xff404040)) << "between the arrows";

    EXPECT_EQ (disabled.getPixelAt (0, 12), juce::Colour (0xffa0a0a0));
    EXPECT_EQ (disabled.getPixelAt (50, 12), juce::Colour (0xff404040));
    // A disabled arrow is drawn 30 percent of the way from the background towards the enabled
    // arrow colour, while outline and background stay the same.
    EXPECT_TRUE (krtest::near (disabled.getPixelAt (108, 8), juce::Colour (0xff404040).interpolatedWith (juce::Colour (0xffa0a0a0), 0.3f)));
}

TEST_F (LookAndFeelTest, LinearSliderTrackKnobAndBar)
{
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setSize (200, 20);

    const auto plain = draw (200, 20, [&] (juce::Graphics& g) {
        lnf.drawLinearSlider (g, 10, 0, 180, 20, 100.0f, 10.0f, 190.0f, juce::Slider::LinearHorizontal, slider);
    });

    // A track 12.5 thick around y 10 and a flat knob of diameter 11 at x 100.
    EXPECT_EQ (plain.getPixelAt (40, 10), juce::Colour (0xff404040));
    EXPECT_EQ (plain.getPixelAt (40, 1), juce::Colour (0xff000000));
    EXPECT_EQ (plain.getPixelAt (40, 18), juce::Colour (0xff000000));
    // The knob reaches 5.5 pixels either side of x 100, so 104 lies inside it and 107, past 105.5,
    // is back on the track.
    EXPECT_EQ (plain.getPixelAt (100, 10), juce::Colour (0xffa0a0a0));
    EXPECT_EQ (plain.getPixelAt (104, 10), juce::Colour (0xffa0a0a0));
    EXPECT_EQ (plain.getPixelAt (107, 10), juce::Colour (0xff404040));

    slider.setSliderStyle (juce::Slider::LinearBar);
    const auto empty = draw (200, 20, [&] (juce::Graphics& g) {
        // Position 0 on a 0 to 200 bar leaves no filled part: only a translucent edge line at x 0
        // is drawn.
        lnf.drawLinearSlider (g, 0, 0, 200, 20, 0.0f, 0.0f, 200.0f, juce::Slider::LinearBar, slider);
    });

    // Translucent colours are checked as they look composited over the black background that draw
    // fills first.
    const auto edge = juce::Colours::black.overlaidWith (juce::Colour (0xcc858585));
    EXPECT_TRUE (krtest::near (empty.getPixelAt (0, 10), edge, 1));
    EXPECT_EQ (empty.getPixelAt (5, 10), juce::Colour (0xff000000));

    const auto half = draw (200, 20, [&] (juce::Graphics& g) {
        lnf.drawLinearSlider (g, 0, 0, 200, 20, 100.0f, 0.0f, 200.0f, juce::Slider::LinearBar, slider);
    });

    // Half full, the fill is lighter at the top than at the bottom, the edge line sits at the
    // value x 100 and the rest stays black; tolerances of 1 and 2 absorb blending rounding.
    EXPECT_TRUE (krtest::near (half.getPixelAt (50, 0), juce::Colours::black.overlaidWith (juce::Colour (0xcca7a7a7)), 2));
    EXPECT_TRUE (krtest::near (half.getPixelAt (50, 19), juce::Colours::black.overlaidWith (juce::Colour (0xcc949494)), 2));
    EXPECT_TRUE (krtest::near (half.getPixelAt (100, 10), edge, 1));
    EXPECT_EQ (half.getPixelAt (150, 10), juce::Colour (0xff000000));
}
