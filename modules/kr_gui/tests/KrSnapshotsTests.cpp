/*
 * Tests the snapshot selector: 32 numbered toggle buttons in two rows of 16 within one radio
 * group, their layout at the window's size and at other sizes, the segmented two-digit numbers
 * painted on each button, and the index reported on a click. Layout is checked against a unit u,
 * the smaller of width / 97 and height / 9, so digit areas 5u wide and 3u high are spaced 6u apart
 * and centred. Helpers map a glyph piece through a button's glyph transform into selector
 * coordinates, so the painted image can be sampled at that piece's centre.
 */
#include <gtest/gtest.h>
#include <kr_gui/kr_gui.h>
#include "support/Rendering.h"
#include "support/MessagePump.h"

namespace
{
using Number = KrSnapshots::SnapshotNumber;

// Pieces per digit position; getPiece (17) is empty.
constexpr int numPieces = 17;

/** How a pixel of a segment reads: 2 lit on an "on" button, 1 lit on an "off" button, 0 unlit. */
int segmentLevel (juce::Colour c)
{
    // Thresholds between the three colours: on red is 0xf3 = 243; dim at brightness 0.4 has red
    // near 102; unlit, 95% of the way to 0x111111, has red near 28.
    if (c.getRed() > 170)
        return 2;

    return c.getRed() > 60 ? 1 : 0;
}

/** The selector painted at its own size, or finer (scale > 1) to read thin segments exactly. */
juce::Image renderScaled (juce::Component& c, float scale)
{
    // The image is scale times the component's size, cleared, and the transform makes the
    // component paint across all of it.
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) c.getWidth() * scale),
                       juce::roundToInt ((float) c.getHeight() * scale), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    c.paintEntireComponent (g, false);
    return image;
}

/** Centre of a piece of one digit position of a button, in the selector's coordinates. */
juce::Point<float> pieceCentre (const Number& button, int position, int piece)
{
    auto path = Number::getPiece (piece);
    // The second digit is shifted right by one position width in glyph coordinates before the
    // button's glyph transform takes it into button coordinates; adding the button's position
    // gives selector coordinates.
    path.applyTransform (juce::AffineTransform::translation ((float) position * Number::getPositionWidth(), 0.0f)
                             .followedBy (button.getGlyphTransform()));
    return path.getBounds().getCentre() + button.getPosition().toFloat();
}

struct SelectorTest : ::testing::Test
{
    // 752 × 70, the window's own size.
    SelectorTest() { selector.setSize (752, 70); }
    KrSnapshots selector;
};
}

TEST_F (SelectorTest, ThirtyTwoNamedToggleButtonsInOneRadioGroup)
{
    ASSERT_EQ (selector.getNumChildComponents(), 32);

    for (int i = 0; i < 32; ++i)
    {
        auto& b = selector.buttons[(size_t) i];
        const juce::String name = "SnapButton_" + juce::String (i + 1);

        EXPECT_EQ (b.getNumber(), i + 1);
        EXPECT_EQ (b.getName(), name);
        EXPECT_EQ (b.getButtonText(), name);
        EXPECT_TRUE (b.getClickingTogglesState());
        // All 32 share this group id, which is what makes switching one on switch the other off.
        EXPECT_EQ (b.getRadioGroupId(), 897132);
        EXPECT_TRUE (b.isVisible());
        EXPECT_EQ (selector.getChildComponent (i), &b) << "children in index order";
        EXPECT_FALSE (b.getToggleState());
    }

    // The group keeps one button on even when notifications are not sent.
    selector.buttons[11].setToggleState (true, juce::dontSendNotification);
    selector.buttons[4].setToggleState (true, juce::dontSendNotification);
    EXPECT_FALSE (selector.buttons[11].getToggleState()) << "one button of the group at a time";
    EXPECT_TRUE (selector.buttons[4].getToggleState());
}

TEST_F (SelectorTest, CellsAndDigitAreasAt752By70)
{
    // At 752 × 70, width / 97 ≈ 7.753 is below height / 9 ≈ 7.778, so the width sets u.
    const float u = 752.0f / 97.0f;

    for (int i = 0; i < 16; ++i)
    {
        SCOPED_TRACE (i);
        auto& upper = selector.buttons[(size_t) i];
        auto& lower = selector.buttons[(size_t) i + 16];

        // Cells are a fixed 46 × 31; 16 × 46 = 736, centred in 752 at x 8, and two rows of 31
        // centred in 70 at y 4.
        EXPECT_EQ (upper.getBounds(), juce::Rectangle<int> (8 + i * 46, 4, 46, 31));
        EXPECT_EQ (lower.getBounds(), juce::Rectangle<int> (8 + i * 46, 35, 46, 31));

        // 16 areas 5u wide and 6u apart span 95u, centred: (752 - 95u) / 2 ≈ 7.753. Two rows 3u
        // high with a 1u gap span 7u, so the lower row is 4u below the upper.
        const float digitX = (float) i * 6.0f * u + (752.0f - 95.0f * u) / 2.0f;
        const float digitY = (70.0f - 7.0f * u) / 2.0f;

        for (auto [button, y] : { std::pair<Number*, float> { &upper, digitY }, { &lower, digitY + 4.0f * u } })
        {
            const auto area = button->getDigitArea() + button->getPosition().toFloat();
            EXPECT_NEAR (area.getX(), digitX, 1.0e-3f);
            EXPECT_NEAR (area.getY(), y, 1.0e-3f);
            // 5u ≈ 38.763 wide and 3u ≈ 23.258 high.
            EXPECT_NEAR (area.getWidth(), 38.7629f, 1.0e-3f);
            EXPECT_NEAR (area.getHeight(), 23.2577f, 1.0e-3f);

            // The two digits take 23/30 of the area's height, centred in it.
            auto glyph = Number::getPiece (0);
            for (int p = 1; p < numPieces; ++p)
                glyph.addPath (Number::getPiece (p));
            // A shifted copy of the full glyph forms the second digit position.
            glyph.addPath (juce::Path (glyph), juce::AffineTransform::translation (Number::getPositionWidth(), 0.0f));
            const auto shown = glyph.getBoundsTransformed (button->getGlyphTransform()) + button->getPosition().toFloat();

            // 23/30 of 23.258 ≈ 17.831.
            EXPECT_NEAR (shown.getHeight(), 17.831f, 1.0e-2f);
            EXPECT_NEAR (shown.getCentreX(), area.getCentreX(), 1.0e-2f);
            EXPECT_NEAR (shown.getCentreY(), area.getCentreY(), 1.0e-2f);
            EXPECT_NEAR (shown.getWidth() / shown.getHeight(), 1.64f, 0.05f);
        }
    }

    // Relative to the cell: 7.753 - 8 = -0.247; y 7.866 - 4 = 3.866; button 15 sits at 15 × 6u +
    // 7.753 - 698 ≈ 7.49.
    EXPECT_NEAR (selector.buttons[0].getDigitArea().getX(), -0.247f, 1.0e-2f) << "a little left of its cell";
    EXPECT_NEAR (selector.buttons[0].getDigitArea().getY(), 3.866f, 1.0e-2f);
    EXPECT_NEAR (selector.buttons[15].getDigitArea().getX(), 7.49f, 1.0e-2f);

    // Painted: the background between the cells, the dark frames of the digit areas.
    const auto image = krtest::render (selector);
    const juce::Colour background (0xff1d1c1c);

    for (int i = 0; i < 16; ++i)
    {
        const int left = juce::roundToInt ((float) i * 6.0f * u + (752.0f - 95.0f * u) / 2.0f);
        const int right = juce::roundToInt ((float) i * 6.0f * u + (752.0f - 95.0f * u) / 2.0f + 5.0f * u);

        // y 19 and 50 fall inside the upper and lower digit areas; two pixels outside each edge is
        // background, two inside is the frame, darker than it.
        for (int y : { 19, 50 })
        {
            EXPECT_EQ (image.getPixelAt (left - 2, y), background) << "column " << i;
            EXPECT_EQ (image.getPixelAt (right + 1, y), background) << "column " << i;
            EXPECT_LT (image.getPixelAt (left + 2, y).getRed(), 0x1d) << "frame, column " << i;
            EXPECT_LT (image.getPixelAt (right - 3, y).getRed(), 0x1d) << "frame, column " << i;
        }
    }

    EXPECT_EQ (image.getPixelAt (100, 1), background) << "margin above the rows";
    EXPECT_EQ (image.getPixelAt (100, 34), background) << "gap between the rows";
    EXPECT_EQ (image.getPixelAt (100, 68), background) << "margin below the rows";
}

TEST_F (SelectorTest, WiderThanTheGridTheHeightSetsTheUnit)
{
    // Now width / 97 ≈ 10.3 exceeds height / 9 ≈ 7.78, so the height sets u.
    selector.setSize (1000, 70);

    // Cells keep 46 × 31 and centre: (1000 - 736) / 2 = 132.
    EXPECT_EQ (selector.buttons[0].getBounds(), juce::Rectangle<int> (132, 4, 46, 31));
    EXPECT_EQ (selector.buttons[31].getBounds(), juce::Rectangle<int> (132 + 15 * 46, 35, 46, 31));
    EXPECT_NEAR (selector.buttons[0].getDigitArea().getHeight(), 3.0f * 70.0f / 9.0f, 1.0e-3f);
    EXPECT_NEAR (selector.buttons[0].getDigitArea().getX() + 132.0f, (1000.0f - 95.0f * 70.0f / 9.0f) / 2.0f, 1.0e-3f);
}

TEST_F (SelectorTest, EachButtonLightsTheSegmentsOfItsTwoDigits)
{
    selector.buttons[4].setToggleState (true, juce::dontSendNotification);   // "05" is current

    // Four times finer, so that every segment's middle is read in its full colour.
    const float scale = 4.0f;
    const auto image = renderScaled (selector, scale);
    const auto levelAt = [&] (juce::Point<float> p) { return segmentLevel (image.getPixelAt ((int) (p.x * scale), (int) (p.y * scale))); };

    for (int i = 0; i < 32; ++i)
    {
        const auto& button = selector.buttons[(size_t) i];
        // Button 5 shows "05": the tens digit is 0 for numbers below 10.
        const int digits[] = { button.getNumber() / 10, button.getNumber() % 10 };

        for (int position = 0; position < 2; ++position)
        {
            const auto lit = Number::getLitPieces (digits[position]);

            for (int piece = 0; piece < numPieces; ++piece)
            {
                const bool isLit = std::find (lit.begin(), lit.end(), piece) != lit.end();
                // Only button index 4 is on, so its lit pieces read 2; every other lit piece reads
                // 1.
                const int expected = isLit ? (i == 4 ? 2 : 1) : 0;
                EXPECT_EQ (levelAt (pieceCentre (button, position, piece)), expected)
                    << "button " << i + 1 << ", position " << position << ", piece " << piece;
            }
        }
    }
}

TEST_F (SelectorTest, SegmentColoursAtTheWindowsOwnSize)
{
    selector.buttons[29].setToggleState (true, juce::dontSendNotification);   // "30"
    const auto image = krtest::render (selector);

    // The brightest pixel of a segment shows its colour; the frame's shadow only darkens edges.
    const auto brightestOf = [&] (const Number& button, int position, int piece) {
        const auto c = pieceCentre (button, position, piece).toInt();
        return krtest::brightest (image, { c.x - 1, c.y - 1, 3, 3 });
    };

    const auto on = Number::litColour (true), dim = Number::litColour (false);
    EXPECT_EQ (on, juce::Colour (0xfff32426));
    EXPECT_EQ (dim, juce::Colour (0xfff32426).withBrightness (0.4f));
    // Unlit red ≈ 243 - 0.95 × 226 ≈ 28, green ≈ 36 - 0.95 × 19 ≈ 18.
    EXPECT_EQ (Number::unlitColour(), juce::Colour (0xfff32426).interpolatedWith (juce::Colour (0xff111111), 0.95f));

    // "30", on: the lower right of the 3 and the lower left of the 0 in the lit red, the 0's
    // empty middle unlit; the top bar lies in the frame's shadow, darker but still bright red.
    EXPECT_TRUE (krtest::near (brightestOf (selector.buttons[29], 0, 3), on, 12));
    EXPECT_GT (brightestOf (selector.buttons[29], 0, 0).getRed(), 170) << brightestOf (selector.buttons[29], 0, 0).toString();
    EXPECT_TRUE (krtest::near (brightestOf (selector.buttons[29], 1, 6), on, 12));
    EXPECT_LT (brightestOf (selector.buttons[29], 1, 10).getRed(), 60);

    // "07", off: the 0's left verticals dim red; "11": the centre verticals of both positions.
    EXPECT_TRUE (krtest::near (brightestOf (selector.buttons[6], 0, 6), dim, 12));
    EXPECT_TRUE (krtest::near (brightestOf (selector.buttons[10], 0, 10), dim, 12));
    EXPECT_TRUE (krtest::near (brightestOf (selector.buttons[10], 1, 11), dim, 12));

    // Unlit segments still show faintly above the frame's background.
    const auto faint = image.getPixelAt ((int) pieceCentre (selector.buttons[6], 1, 14).x, (int) pieceCentre (selector.buttons[6], 1, 14).y);
    // A grey would give red equal to green; the unlit colour keeps about 10 more red, above the
    // frame's background.
    EXPECT_GT (faint.getRed(), faint.getGreen() + 4);
}

TEST (SnapshotNumber, DigitsOfTheTable)
{
    // Lit pieces per digit: 0/1 top, 2/3 right, 4/5 bottom, 6/7 left, 8/9 middle, 10/11 centre.
    const std::vector<int> table[] = {
        { 0, 1, 2, 3, 4, 5, 6, 7 },
        { 0, 4, 5, 10, 11 },
        { 0, 1, 2, 4, 5, 6, 8, 9 },
        { 0, 1, 2, 3, 4, 5, 9 },
        { 2, 3, 7, 8, 9 },
        { 0, 1, 3, 4, 5, 7, 8, 9 },
        { 0, 1, 3, 4, 5, 6, 7, 8, 9 },
        { 0, 1, 2, 3 },
        { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 },
        { 0, 1, 2, 3, 4, 5, 7, 8, 9 },
    };

    for (int digit = 0; digit < 10; ++digit)
    {
        auto lit = Number::getLitPieces (digit);
        std::sort (lit.begin(), lit.end());
        EXPECT_EQ (lit, table[digit]) << digit;
    }

    // A value outside 0 to 9 lights nothing.
    EXPECT_TRUE (Number::getLitPieces (10).empty());

    // The glyph: 17 pieces within the design's box, leaning right.
    juce::Path all;
    for (int p = 0; p < numPieces; ++p)
    {
        EXPECT_FALSE (Number::getPiece (p).isEmpty()) << p;
        all.addPath (Number::getPiece (p));
    }

    const auto box = all.getBounds();
    EXPECT_NEAR (box.getX(), 9.3f, 0.3f);
    EXPECT_NEAR (box.getRight(), 19.7f, 0.3f);
    EXPECT_NEAR (box.getY(), 7.7f, 0.3f);
    EXPECT_NEAR (box.getBottom(), 20.4f, 0.3f);
    // About 10.4, the glyph's own width, so the second position is placed directly after the
    // first.
    EXPECT_NEAR (Number::getPositionWidth(), 10.4f, 0.3f);
    EXPECT_GT (Number::getPiece (0).getBounds().getX(), Number::getPiece (5).getBounds().getX() + 1.5f) << "the top leans right";
    // In the table above, pieces 12 to 16 belong to no digit, so they only ever paint unlit, like
    // piece 14 read as faint above.
    EXPECT_TRUE (Number::getPiece (17).isEmpty());
}

TEST_F (SelectorTest, ClickingReportsTheButtonSwitchedOn)
{
    std::vector<int> reported;
    // The hook receives the zero-based index: button 5 reports 4.
    selector.onSnapshotSelected = [&] (int i) { reported.push_back (i); };
    selector.buttons[11].setToggleState (true, juce::dontSendNotification);

    // Clicking button 5 while 12 is on.
    selector.buttons[4].triggerClick();
    ASSERT_TRUE (krtest::pumpUntil ([&] { return ! reported.empty(); }));
    krtest::pumpPending();
    EXPECT_EQ (reported, std::vector<int> { 4 });
    EXPECT_TRUE (selector.buttons[4].getToggleState());
    EXPECT_FALSE (selector.buttons[11].getToggleState());

    // Clicking the button that is on: it stays on and is reported again.
    selector.buttons[4].triggerClick();
    ASSERT_TRUE (krtest::pumpUntil ([&] { return reported.size() == 2; }));
    krtest::pumpPending();
    EXPECT_EQ (reported, (std::vector<int> { 4, 4 }));
    EXPECT_TRUE (selector.buttons[4].getToggleState());

    // The last button of the bottom row.
    selector.buttons[31].triggerClick();
    ASSERT_TRUE (krtest::pumpUntil ([&] { return reported.size() == 3; }));
    EXPECT_EQ (reported.back(), 31);

    // Without a hook a click only switches the button.
    selector.onSnapshotSelected = nullptr;
    selector.buttons[0].triggerClick();
    ASSERT_TRUE (krtest::pumpUntil ([&] { return selector.buttons[0].getToggleState(); }));
    EXPECT_EQ (reported.size(), 3u);
}

TEST_F (SelectorTest, BackgroundFillsTheSelector)
{
    selector.setSize (752, 200);   // taller than the grid: rows centred, the rest background
    const auto image = krtest::render (selector);
    EXPECT_EQ (image.getPixelAt (5, 5), juce::Colour (0xff1d1c1c));
    EXPECT_EQ (image.getPixelAt (746, 194), juce::Colour (0xff1d1c1c));
    // The rows take 2 × 31 = 62 of 200 and are centred: (200 - 62) / 2 = 69.
    EXPECT_EQ (selector.buttons[0].getY(), (200 - 2 * 31) / 2);
}
