/*
 * Builds a menu bar text button with the bold typeface from resources, then checks that its font
 * is bold, that its reported content width is the text's width rounded up, and that its brightest
 * painted pixel takes the normal colour when enabled and the disabled colour when it or its parent
 * is disabled.
 */
#include <gtest/gtest.h>
#include "resources/Resources.h"
#include "support/Rendering.h"
#include "editor/tests/MenuTestSupport.h"

// The menu bar's text buttons in the product's own typeface, as its menu bar makes them.

namespace
{
const MainMenuColours colours;
}

TEST (MenuBarTextButton, DrawsInLatoBoldInTheContentColour)
{
    juce::Component parent;
    parent.setSize (80, 25);
    MenuBarTextButton b (Resources::createBoldTypeface());
    parent.addAndMakeVisible (b);
    b.text = "Paste";
    b.setColours (colours);
    b.setBounds (0, 0, 80, 25);
    b.setContentHeight (15.0f);

    EXPECT_TRUE (b.font.getTypefaceStyle().containsIgnoreCase ("Bold"));
    // The width is the ceiling of the float string width, so a text measuring 33.2 reports 34.
    EXPECT_EQ (b.getContentWidthForHeight (15.0f), (int) std::ceil (b.font.getStringWidthFloat ("Paste")));
    EXPECT_NEAR (b.font.getHeight(), 15.0f, 1e-3f) << "the width asked for leaves the height as it was";

    // Only the brightest pixel is compared, because antialiased glyph edges blend toward the black
    // background and are darker than the true colour.
    EXPECT_TRUE (krtest::near (krtest::brightest (menutest::renderOnBlack (b), b.getLocalBounds()), colours.normal));

    b.setEnabled (false);
    EXPECT_TRUE (krtest::near (krtest::brightest (menutest::renderOnBlack (b), b.getLocalBounds()), colours.disabled));

    b.setEnabled (true);
    parent.setEnabled (false);
    EXPECT_TRUE (krtest::near (krtest::brightest (menutest::renderOnBlack (b), b.getLocalBounds()), colours.disabled))
        << "a disabled ancestor disables the colour too";

    parent.setEnabled (true);
    EXPECT_TRUE (krtest::near (krtest::brightest (menutest::renderOnBlack (b), b.getLocalBounds()), colours.normal));
}
