/*
 * Draws the button as its text alone, centred on one line at font height 20, grey when toggled on
 * and dark grey when off, over a rounded translucent gradient while highlighted.
 */
#include "SourceButton.h"

void SourceButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto bounds = getLocalBounds().toFloat();

    if (highlighted)
    {
        const float mid = bounds.getWidth() / 2.0f;
        g.setGradientFill (juce::ColourGradient (juce::Colour (0x44ffffff), mid, 0.0f,
                                                 juce::Colour (0x33ffffff), mid, bounds.getHeight(), false));
        g.fillRoundedRectangle (bounds, 10.0f);
    }

    g.setFont (juce::Font (20.0f));
    g.setColour (getToggleState() ? juce::Colours::grey : juce::Colours::darkgrey);
    g.drawFittedText (getButtonText(), getLocalBounds(), juce::Justification::centred, 1);
}
