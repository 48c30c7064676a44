/*
 * A radio-grouped text button holding a small opener triangle. Clicking the opener toggles it,
 * swaps its shape and notifies the owner through onOpenerClick.
 */
#include "ScreenSelectorButton.h"

ScreenSelectorButton::ScreenSelectorButton (const juce::String& name)
    : juce::TextButton (name)
{
    // Unit-square triangles: pointing down when open, right when closed.
    openShape.addTriangle (0.0f, 0.0f, 0.5f, 0.75f, 1.0f, 0.0f);
    closedShape.addTriangle (0.0f, 0.0f, 0.0f, 1.0f, 0.75f, 0.5f);

    setClickingTogglesState (true);
    setRadioGroupId (102);

    openerButton.setClickingTogglesState (true);
    // Starts open, matching the open shape set just below.
    openerButton.setToggleState (true, juce::dontSendNotification);
    openerButton.setShape (openShape, false, true, false);
    openerButton.addListener (this);
    addAndMakeVisible (openerButton);
}

ScreenSelectorButton::~ScreenSelectorButton()
{
    openerButton.removeListener (this);
}

void ScreenSelectorButton::resized()
{
    juce::TextButton::resized();
    const int h = getHeight();
    // A square half the button's height, vertically centred: height 22 gives 11 pixels at y 5.
    openerButton.setBounds (5, h / 4, h / 2, h / 2);
}

void ScreenSelectorButton::buttonClicked (juce::Button*)
{
    openerButton.setShape (openerButton.getToggleState() ? openShape : closedShape, false, true, false);

    if (onOpenerClick)
        onOpenerClick();
}
