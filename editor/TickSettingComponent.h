/*
 * Declares the tick-box row; tick() relies on controls[0] being the juce::ToggleButton that the
 * constructor adds, and the destructor removes the row as its listener.
 */
#pragma once

#include "editor/SettingComponent.h"

/** One tick box: 0 or 1. */
class TickSettingComponent : public SettingComponent,
                             private juce::Button::Listener
{
public:
    TickSettingComponent (const juce::String& label, int paramIndex);
    ~TickSettingComponent() override;

    void setNewValue (juce::var value) override;

    juce::ToggleButton& tick() { return *static_cast<juce::ToggleButton*> (controls[0]); }

private:
    void buttonClicked (juce::Button*) override;
};
