#pragma once

#include "editor/LimiterButton.h"

/** "RESET": the same face with the caption in the middle; a click never toggles it. */
class ResetButton : public LimiterButton
{
public:
    ResetButton();
    void paint (juce::Graphics&) override;
};
