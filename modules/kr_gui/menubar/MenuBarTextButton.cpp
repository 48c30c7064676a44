/*
 * Draws its text centred on one line, with a font whose height is the content height. Layout
 * measures the text at a trial height without changing the drawn size.
 */
#include "MenuBarTextButton.h"

#include <cmath>

MenuBarTextButton::MenuBarTextButton (juce::Typeface::Ptr typeface)
    : font (typeface != nullptr ? juce::Font (typeface) : juce::Font (juce::Font::getDefaultSansSerifFontName(), 14.0f, juce::Font::bold))
{
    font.setHeight (14.0f);
}

void MenuBarTextButton::setContentHeight (float h)
{
    font.setHeight (h);
    repaint();
}

int MenuBarTextButton::getContentWidthForHeight (float h)
{
    // The old height is restored, so measuring never changes what paint draws.
    const auto oldHeight = font.getHeight();
    font.setHeight (h);
    const auto width = (int) std::ceil (font.getStringWidthFloat (text));
    font.setHeight (oldHeight);
    return width;
}

void MenuBarTextButton::resized()
{
    repaint();
}

void MenuBarTextButton::paintButton (juce::Graphics& g, bool, bool shouldDrawButtonAsDown)
{
    g.setColour (getContentColour());

    auto f = font;

    // Pressed text is drawn smaller by the downShrink fraction of its height.
    if (shouldDrawButtonAsDown)
        f.setHeight (font.getHeight() * (1.0f - downShrink));

    g.setFont (f);
    g.drawFittedText (text, 0, 0, getWidth(), getHeight(), juce::Justification::centred, 1, 0.0f);
}
