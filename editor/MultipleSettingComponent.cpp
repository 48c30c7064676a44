/*
 * Builds one combo box as the row's only control. It maps between the registry's number and the
 * chosen item's position from 0.
 */
#include "MultipleSettingComponent.h"

MultipleSettingComponent::MultipleSettingComponent (const juce::String& l, int index, const juce::StringArray& items)
    : SettingComponent (l, index)
{
    auto* b = new juce::ComboBox();
    controls.add (b);
    takesNoKeyboardFocus (*b);
    // Item IDs start at 1 while values use the item index, so the ID is index plus one.
    b->addItemList (items, 1);
    b->addListener (this);
    addAndMakeVisible (b);
}

MultipleSettingComponent::~MultipleSettingComponent()
{
    box().removeListener (this);
}

void MultipleSettingComponent::setNewValue (juce::var value)
{
    // Out of the list (or not a number): the shown item stays.
    const auto i = kr::varToFiniteDouble (value, -1.0);

    // Example: with three items, 2.0 selects the third and 1.7 truncates to the second; 3 or -1
    // leave the box unchanged.
    if (i >= 0.0 && i < (double) box().getNumItems())
        box().setSelectedItemIndex ((int) i, juce::dontSendNotification);
}

void MultipleSettingComponent::comboBoxChanged (juce::ComboBox*)
{
    send (box().getSelectedItemIndex());
}
