/*
 * A base menu-bar button that decides which mouse buttons may press it. It sets rightClick around
 * the base mouse handlers and picks its content colour from the three given by setColours.
 */
#include "MenuBarButton.h"

MenuBarButton::MenuBarButton()
    : LeftButtonControl<juce::Button> ("MenuBarButton")
{
}

bool MenuBarButton::acceptsPress (juce::ModifierKeys mods) const
{
    // A right press counts only without the left or middle button, so chords are refused.
    const bool rightAlone = mods.isRightButtonDown() && ! mods.isLeftButtonDown() && ! mods.isMiddleButtonDown();
    return isLeftButtonAlone (mods) || (acceptsRightClick && rightAlone);
}

void MenuBarButton::mouseDown (const juce::MouseEvent& e)
{
    // Set before the base handler and cleared after it, so rightClick is true only during the
    // synchronous onClick.
    if (e.mods.isRightButtonDown())
        rightClick = true;

    LeftButtonControl<juce::Button>::mouseDown (e);
    rightClick = false;
}

void MenuBarButton::mouseUp (const juce::MouseEvent& e)
{
    // The framework button calls onClick from here, synchronously, when the click completes.
    if (e.mods.isRightButtonDown())
        rightClick = true;

    LeftButtonControl<juce::Button>::mouseUp (e);
    rightClick = false;
}

void MenuBarButton::setColours (const MainMenuColours& c)
{
    onColour = c.on;
    normalColour = c.normal;
    disabledColour = c.disabled;
}

juce::Colour MenuBarButton::getContentColour() const
{
    // Disabled takes precedence over the toggle state.
    if (! isEnabled())
        return disabledColour;

    return getToggleState() ? onColour : normalColour;
}
