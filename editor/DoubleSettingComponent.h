#pragma once

#include "editor/SettingComponent.h"

/** Two buttons of which exactly one is on: 0 for the first, 1 for the second. */
class DoubleSettingComponent : public SettingComponent
{
public:
    DoubleSettingComponent (const juce::String& label, int paramIndex, const juce::String& firstText, const juce::String& secondText);

    void setNewValue (juce::var value) override;

    juce::TextButton& first() { return *static_cast<juce::TextButton*> (controls[0]); }
    juce::TextButton& second() { return *static_cast<juce::TextButton*> (controls[1]); }
};
