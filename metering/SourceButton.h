#pragma once

#include <kr_gui/kr_gui.h>

/** "INPUT" / "OUTPUT": chooses where the unit measures the levels. */
class SourceButton : public LeftButtonControl<juce::TextButton>
{
public:
    explicit SourceButton (const juce::String& text) : LeftButtonControl<juce::TextButton> (text) {}
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};
