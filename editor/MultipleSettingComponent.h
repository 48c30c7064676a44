/*
 * Declares the combo-box row. box() relies on the constructor having put that combo box first in
 * controls.
 */
#pragma once

#include "editor/SettingComponent.h"

/** A combo box: the chosen item's position from 0. */
class MultipleSettingComponent : public SettingComponent,
                                 private juce::ComboBox::Listener
{
public:
    MultipleSettingComponent (const juce::String& label, int paramIndex, const juce::StringArray& items);
    ~MultipleSettingComponent() override;

    void setNewValue (juce::var value) override;

    /* Unchecked cast of the first control. */
    juce::ComboBox& box() { return *static_cast<juce::ComboBox*> (controls[0]); }

private:
    void comboBoxChanged (juce::ComboBox*) override;
};
