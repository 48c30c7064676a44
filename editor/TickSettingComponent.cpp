/*
 * Builds the row's one tick box and sends 1 or 0 after each click. setNewValue ticks the box only
 * for a value equal to 1, and it sends nothing back.
 */
#include "TickSettingComponent.h"

TickSettingComponent::TickSettingComponent (const juce::String& l, int index)
    : SettingComponent (l, index)
{
    auto* b = new juce::ToggleButton();
    controls.add (b);
    takesNoKeyboardFocus (*b);
    b->addListener (this);
    addAndMakeVisible (b);
}

TickSettingComponent::~TickSettingComponent()
{
    tick().removeListener (this);
}

void TickSettingComponent::setNewValue (juce::var value)
{
    tick().setToggleState (value == juce::var (1), juce::dontSendNotification);
}

void TickSettingComponent::buttonClicked (juce::Button*)
{
    send (tick().getToggleState() ? 1 : 0);
}
