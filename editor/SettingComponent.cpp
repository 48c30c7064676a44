/*
 * Lays out and paints one settings row: the caption is drawn right-aligned in the space up to the
 * labelProportion split less a quarter of the row's height, and the controls start a
 * quarter-height past that split. Subclasses create their controls, put them in controls, and hand
 * a user's change to send, which passes it on with paramIndex.
 */
#include "SettingComponent.h"
#include "Elements.h"

const juce::Colour SettingComponent::textColour (0xffa0a0a0);

SettingComponent::SettingComponent (const juce::String& l, int index)
    : label (l), paramIndex (index)
{
}

void SettingComponent::send (juce::var value)
{
    // With no onValueChange set, a change is dropped and nothing else happens.
    if (onValueChange)
        onValueChange (paramIndex, std::move (value));
}

void SettingComponent::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const int a = (int) ((float) w * labelProportion), q = h / 4;

    g.setColour (textColour);
    g.setFont (juce::Font ((float) (h - 2)));

    // Squeezed sideways like the sliders' texts rather than cut short: with the embedded Lato,
    // "Level meter peak hold time" is a little wider than its place.
    g.drawFittedText (label, 0, 0, a - q, h, juce::Justification::centredRight, 1, MouseOverSlider::minimumTextScale);
}

void SettingComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    // Example with w 400 and h 20: a is 200 and q is 5, so one control spans x 205 to 400; two
    // controls get c = 95 each, at x 205 and x 305, with a gap of q between them. Any other count
    // of controls is left where it is.
    const int a = (int) ((float) w * labelProportion), q = h / 4;

    if (controls.size() == 1)
    {
        controls[0]->setBounds (a + q, 0, w - (a + q), h);
    }
    else if (controls.size() == 2)
    {
        const int c = (w - (a + 2 * q)) / 2;
        controls[0]->setBounds (a + q, 0, c, h);
        controls[1]->setBounds (a + 2 * q + c, 0, c, h);
    }

    repaint();
}

void SettingComponent::takesNoKeyboardFocus (juce::Component& c)
{
    c.setWantsKeyboardFocus (false);
    c.setMouseClickGrabsKeyboardFocus (false);
}
