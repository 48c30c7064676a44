/*
 * Shows a two-way setting as a pair of toggle buttons kept opposite each other. A click sends 0 or
 * 1 through send, and setNewValue sets both buttons from a value without sending anything.
 */
#include "DoubleSettingComponent.h"

DoubleSettingComponent::DoubleSettingComponent (const juce::String& l, int index, const juce::String& firstText, const juce::String& secondText)
    : SettingComponent (l, index)
{
    for (auto* text : { &firstText, &secondText })
    {
        auto* b = new juce::TextButton (*text);
        controls.add (b);
        takesNoKeyboardFocus (*b);
        b->setClickingTogglesState (true);
        addAndMakeVisible (b);
    }

    // The clicked button has toggled already; the other one follows it the opposite way.
    first().onClick = [this] {
        // Clicking the button that is already on turns it off, so the other comes on and 1 is
        // sent: the pair switches rather than ending with both off.
        second().setToggleState (! first().getToggleState(), juce::dontSendNotification);
        send (first().getToggleState() ? 0 : 1);
    };

    second().onClick = [this] {
        first().setToggleState (! second().getToggleState(), juce::dontSendNotification);
        send (second().getToggleState() ? 1 : 0);
    };
}

void DoubleSettingComponent::setNewValue (juce::var value)
{
    // Only a value equal to 1 lights the second button; 0, 2 or a void var all light the first.
    const bool secondOn = value == juce::var (1);
    first().setToggleState (! secondOn, juce::dontSendNotification);
    second().setToggleState (secondOn, juce::dontSendNotification);
}
