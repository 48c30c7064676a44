/*
 * Builds the row's single slider and keeps it out of the keyboard focus. Each user move is sent as
 * a whole number through send. A registry value goes the other way, clamped to the slider's range
 * and set without notification, so it is never sent back.
 */
#include "SliderSettingComponent.h"

SliderSettingComponent::SliderSettingComponent (const juce::String& l, int index)
    : SettingComponent (l, index)
{
    auto* s = new juce::Slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    controls.add (s);
    takesNoKeyboardFocus (*s);
    s->setRange (100.0, 500.0, 1.0);
    s->addListener (this);
    addAndMakeVisible (s);
}

SliderSettingComponent::~SliderSettingComponent()
{
    slider().removeListener (this);
}

void SliderSettingComponent::setNewValue (juce::var value)
{
    const auto lo = (int) slider().getMinimum(), hi = (int) slider().getMaximum();
    slider().setValue (kr::varToIntClamped (value, lo, hi, (int) slider().getValue()), juce::dontSendNotification);
}

void SliderSettingComponent::sliderValueChanged (juce::Slider*)
{
    send ((int) slider().getValue());
}
