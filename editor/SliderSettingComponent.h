/*
 * Declares the slider row, which listens to its own slider; slider() relies on controls[0] being
 * the juce::Slider that the constructor puts there.
 */
#pragma once

#include "editor/SettingComponent.h"

/** A horizontal slider from 100 to 500 in whole steps. */
class SliderSettingComponent : public SettingComponent,
                               private juce::Slider::Listener
{
public:
    SliderSettingComponent (const juce::String& label, int paramIndex);
    ~SliderSettingComponent() override;

    void setNewValue (juce::var value) override;

    juce::Slider& slider() { return *static_cast<juce::Slider*> (controls[0]); }

private:
    void sliderValueChanged (juce::Slider*) override;
};
