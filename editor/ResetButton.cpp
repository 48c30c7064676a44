/*
 * A non-toggling LimiterButton whose face is painted with its caption centred.
 */
#include "ResetButton.h"

ResetButton::ResetButton() : LimiterButton ("RESET")
{
    setClickingTogglesState (false);
}

void ResetButton::paint (juce::Graphics& g)
{
    paintFaceAndCaption (g, getLocalBounds(), juce::Justification::centred);
}
