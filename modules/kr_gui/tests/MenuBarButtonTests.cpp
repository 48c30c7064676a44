/*
 * Tests the menu bar's buttons: how a shape button scales and centres its icon, how it draws when
 * pressed, which mouse buttons make a click, the USB button's blinking colour, and the shapes of
 * the menu bar icons. Clicks are delivered by calling mouseDown and mouseUp directly with events
 * built here, so no message loop is needed. Drawings are checked by the bounds of the pixels near
 * a given colour.
 */
#include <gtest/gtest.h>
#include <kr_gui/kr_gui.h>
#include "support/Rendering.h"

namespace
{
const MainMenuColours colours;

/** A press or release of the given mouse button on the component, as the framework delivers it. */
juce::MouseEvent mouseEvent (juce::Component& c, juce::ModifierKeys mods)
{
    const juce::Point<float> centre ((float) c.getWidth() / 2.0f, (float) c.getHeight() / 2.0f);
    // Both positions are the centre, one click, not dragged; the button is both the event and the
    // originating component.
    return { juce::Desktop::getInstance().getMainMouseSource(), centre, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &c, &c, juce::Time::getCurrentTime(), centre, juce::Time::getCurrentTime(), 1, false };
}

void click (MenuBarButton& b, juce::ModifierKeys::Flags button)
{
    const juce::ModifierKeys mods (button);
    b.mouseDown (mouseEvent (b, mods));
    b.mouseUp (mouseEvent (b, mods));
}

/** The bounds of what was drawn in the colour, within the tolerance. */
juce::Rectangle<int> inkBounds (const juce::Image& image, juce::Colour colour)
{
    // Stays empty when no pixel matches; an opaque pixel within 40 of the colour counts as ink.
    juce::Rectangle<int> r;
    bool any = false;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0 && krtest::near (image.getPixelAt (x, y), colour, 40))
            {
                const juce::Rectangle<int> p (x, y, 1, 1);
                r = any ? r.getUnion (p) : p;
                any = true;
            }

    return r;
}

juce::Path rectangleIcon (float w, float h)
{
    juce::Path p;
    // Placed at 100, 50 so the button must move the icon, not only scale it.
    p.addRectangle (100.0f, 50.0f, w, h);
    return p;
}
}

TEST (MenuBarShapeButton, ContentHeightFitsTheIconInACentredSquare)
{
    MenuBarShapeButton b;
    b.setColours (colours);
    b.setShape (rectangleIcon (40.0f, 20.0f));
    EXPECT_EQ (b.getShape().getBounds(), juce::Rectangle<float> (100.0f, 50.0f, 40.0f, 20.0f)) << "keeps its own coordinates";

    b.setBounds (0, 0, 25, 25);
    b.setContentHeight (17.5f);

    // Twice as wide as high: 17.5 x 8.75 in the square (3.75, 3.75, 17.5, 17.5).
    const auto bounds = b.getShape().getBounds();
    // The 40 × 20 icon fits the centred 17.5 square (25 - 17.5) / 2 = 3.75 by its width: 17.5 ×
    // 8.75, centred at 12.5.
    EXPECT_NEAR (bounds.getX(), 3.75f, 1e-4f);
    EXPECT_NEAR (bounds.getWidth(), 17.5f, 1e-4f);
    EXPECT_NEAR (bounds.getHeight(), 8.75f, 1e-4f);
    EXPECT_NEAR (bounds.getCentreY(), 12.5f, 1e-4f);
    // For a 2 : 1 icon, height 10 gives width 20.
    EXPECT_EQ (b.getContentWidthForHeight (10.0f), 20);

    // A larger button moves the icon to its new centre without scaling it.
    b.setBounds (0, 0, 45, 25);
    EXPECT_NEAR (b.getShape().getBounds().getCentreX(), 22.5f, 1e-4f);
    EXPECT_NEAR (b.getShape().getBounds().getWidth(), 17.5f, 1e-4f);

    // A new icon takes the old one's height.
    b.setShape (rectangleIcon (10.0f, 10.0f));
    EXPECT_NEAR (b.getShape().getBounds().getHeight(), 8.75f, 1e-4f);
}

TEST (MenuBarShapeButton, AnEmptyShapeHasNoWidthAndIgnoresContentHeight)
{
    MenuBarShapeButton b;
    b.setBounds (0, 0, 25, 25);
    EXPECT_EQ (b.getContentWidthForHeight (20.0f), 0);

    juce::Path startOnly;
    // A path holding only a start point counts as empty.
    startOnly.startNewSubPath (3.0f, 4.0f);
    b.setShape (startOnly);
    EXPECT_TRUE (MenuBarShapeButton::isEmptyShape (b.getShape()));
    b.setContentHeight (10.0f);
    EXPECT_EQ (b.getShape().getBounds().getPosition(), juce::Point<float> (3.0f, 4.0f));
    EXPECT_EQ (b.getContentWidthForHeight (20.0f), 0);
}

TEST (MenuBarShapeButton, APressedIconIsEightPercentSmallerAroundItsCentre)
{
    MenuBarShapeButton b;
    b.setColours (colours);
    b.setShape (rectangleIcon (10.0f, 10.0f));
    b.setBounds (0, 0, 100, 100);
    b.setContentHeight (50.0f);

    const auto up = inkBounds (krtest::render (b), colours.normal);
    // A 10 × 10 icon at content height 50 fills a centred 50 square: (100 - 50) / 2 = 25.
    EXPECT_EQ (up, juce::Rectangle<int> (25, 25, 50, 50));

    b.setState (juce::Button::buttonDown);
    const auto down = inkBounds (krtest::render (b), colours.normal);
    // 50 × 0.92 = 46, and (100 - 46) / 2 = 27.
    EXPECT_EQ (down, juce::Rectangle<int> (27, 27, 46, 46));

    b.setState (juce::Button::buttonNormal);
    EXPECT_EQ (inkBounds (krtest::render (b), colours.normal), up);
}

TEST (MenuBarButton, TheClickHandlerSeesRightClickOnlyForTheRightButton)
{
    MenuBarTextButton b;
    b.setBounds (0, 0, 40, 25);
    b.setVisible (true);
    b.acceptsRightClick = true;
    std::vector<bool> seen;
    b.onClick = [&] { seen.push_back (b.rightClick); };

    // rightClick is true only while onClick runs; a middle-button click makes no click at all, so
    // seen gets two entries.
    click (b, juce::ModifierKeys::rightButtonModifier);
    EXPECT_FALSE (b.rightClick) << "false again outside the click";
    click (b, juce::ModifierKeys::leftButtonModifier);
    click (b, juce::ModifierKeys::middleButtonModifier);

    EXPECT_EQ (seen, (std::vector<bool> { true, false }));
}

TEST (MenuBarButton, OnlyTheLeftButtonClicksUnlessTheRightOneIsWanted)
{
    MenuBarTextButton b;
    b.setBounds (0, 0, 40, 25);
    b.setVisible (true);
    int clicks = 0;
    b.onClick = [&] { ++clicks; };

    click (b, juce::ModifierKeys::rightButtonModifier);
    click (b, juce::ModifierKeys::middleButtonModifier);
    EXPECT_EQ (clicks, 0);
    click (b, juce::ModifierKeys::leftButtonModifier);
    EXPECT_EQ (clicks, 1);
    // The button does not take keyboard focus.
    EXPECT_FALSE (b.getWantsKeyboardFocus());
}

TEST (MenuBarUsbButton, BlinksEvery500MsWhileAUnitCanBeConnectedAndIsSteadyOtherwise)
{
    MenuBarUsbButton b;
    b.setColours (colours);
    EXPECT_EQ (b.normalColour, colours.normal);
    EXPECT_FALSE (b.isBlinking());

    // Units available, none held: grey first, then blue and grey at each tick of the 500 ms timer.
    b.setDevicesAvailable (true);
    EXPECT_TRUE (b.isBlinking());
    EXPECT_EQ (b.getBlinkTimerInterval(), 500);
    EXPECT_EQ (b.normalColour, colours.normal);
    // Each tick swaps between normal and highlight: highlight, normal, then highlight after the
    // third.
    b.timerCallback();
    EXPECT_EQ (b.normalColour, colours.highlight);
    b.timerCallback();
    EXPECT_EQ (b.normalColour, colours.normal);
    b.timerCallback();

    // Setting a flag to its own value changes nothing, the phase included.
    b.setDevicesAvailable (true);
    // Still highlight: the repeated flag neither restarts nor skips the blink.
    EXPECT_EQ (b.normalColour, colours.highlight);
    EXPECT_TRUE (b.isBlinking());

    // A look-and-feel change keeps the phase and the timer.
    b.setColours (colours);
    EXPECT_EQ (b.normalColour, colours.highlight);
    EXPECT_TRUE (b.isBlinking());

    // Connected stops the blink and holds highlight.
    b.setConnected (true);
    EXPECT_FALSE (b.isBlinking());
    EXPECT_EQ (b.normalColour, colours.highlight);

    b.setConnected (false);
    EXPECT_TRUE (b.isBlinking());
    EXPECT_EQ (b.normalColour, colours.normal) << "the blink restarts with grey";

    b.setDevicesAvailable (false);
    EXPECT_FALSE (b.isBlinking());
    EXPECT_EQ (b.normalColour, colours.normal);
}

TEST (MenuBarUsbButton, ConnectedWithoutUnitsListedIsSteadyBlue)
{
    MenuBarUsbButton b;
    b.setColours (colours);
    b.setConnected (true);
    EXPECT_FALSE (b.isBlinking());
    EXPECT_EQ (b.normalColour, colours.highlight);
    b.setDevicesAvailable (true);
    EXPECT_FALSE (b.isBlinking());
    EXPECT_EQ (b.normalColour, colours.highlight);
}

TEST (MenuBarIcons, EveryIconIsOneFilledOutlineOfItsProportions)
{
    const std::pair<juce::Path, float> icons[] = {
        { MenuBarIcons::menu(), 1.0f },
        { MenuBarIcons::undo(), 1.85f },
        { MenuBarIcons::redo(), 1.85f },
        { MenuBarIcons::previousSnapshot(), 1.5f },
        { MenuBarIcons::nextSnapshot(), 1.5f },
        { MenuBarIcons::usb(), 2.25f },
    };

    for (const auto& [icon, proportion] : icons)
    {
        // Non-zero winding fills overlapping pieces instead of cutting holes where they cross.
        EXPECT_TRUE (icon.isUsingNonZeroWinding());
        EXPECT_FALSE (MenuBarShapeButton::isEmptyShape (icon));
        const auto b = icon.getBounds();
        // Width over height, within 0.12 of the expected proportion.
        EXPECT_NEAR (b.getWidth() / b.getHeight(), proportion, 0.12f);
    }

    // The pieces of the USB icon add up instead of cutting holes where they overlap: the shaft
    // is filled where the branches leave it.
    auto usb = MenuBarIcons::usb();
    // At 2.25 : 1 the icon fills 45 × 20 exactly, so y 10 runs along its middle.
    usb.applyTransform (usb.getTransformToScaleToFit (0.0f, 0.0f, 45.0f, 20.0f, true));
    EXPECT_TRUE (usb.contains (12.5f, 10.0f));
    EXPECT_TRUE (usb.contains (17.5f, 10.0f));
    EXPECT_TRUE (usb.contains (37.0f, 10.0f));

    auto undo = MenuBarIcons::undo();
    EXPECT_TRUE (undo.contains (9.5f, 6.2f)) << "head and shaft meet without a gap";
}
