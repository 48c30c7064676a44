/*
 * Checks that the menu bar draws its two labels and its copy, paste and reset buttons in the
 * typeface passed to its constructor, and in the framework's default sans-serif, bold, when none
 * is given. Both bars get the same bounds before their fonts are read.
 */
#include <gtest/gtest.h>
#include <kr_gui/kr_gui.h>

namespace
{
std::vector<MenuBarTextButton*> textButtons (KrMainMenu& m)
{
    return { &m.snapshotLabel, &m.snapNoLabel, static_cast<MenuBarTextButton*> (&m.getButton (KrMainMenu::copyButton)),
             static_cast<MenuBarTextButton*> (&m.getButton (KrMainMenu::pasteButton)),
             static_cast<MenuBarTextButton*> (&m.getButton (KrMainMenu::resetButton)) };
}
}

TEST (KrMainMenu, EveryTextOfTheBarIsInTheTypefaceItsOwnerGives)
{
    const auto serif = juce::Typeface::createSystemTypefaceFor (
        juce::Font (juce::Font::getDefaultSerifFontName(), 14.0f, juce::Font::bold));
    ASSERT_NE (serif, nullptr);

    KrMainMenu given (serif), plain;

    for (auto* bar : { &given, &plain })
        bar->setBounds (0, 0, 752, 25);

    for (auto* b : textButtons (given))
    {
        EXPECT_EQ (b->font.getTypefaceName(), serif->getName()) << b->text;
        EXPECT_EQ (b->font.getTypefaceStyle(), serif->getStyle()) << b->text;
        // The typeface was made from a 14-point font, yet 15 is expected: a typeface carries no
        // height, so the bar sets it.
        EXPECT_NEAR (b->font.getHeight(), 15.0f, 1e-3f) << b->text;
    }

    // Without one: the framework's default sans-serif, bold.
    for (auto* b : textButtons (plain))
    {
        EXPECT_EQ (b->font.getTypefaceName(), juce::Font::getDefaultSansSerifFontName()) << b->text;
        EXPECT_TRUE (b->font.isBold()) << b->text;
    }

    // Were both names equal, the first loop's name check would pass for either bar.
    ASSERT_NE (serif->getName(), juce::Font::getDefaultSansSerifFontName());
}
