#pragma once

#include <kr_gui/kr_gui.h>

/** A toggle button drawn as the button picture with its caption above and ON or OFF below. It
    paints itself whole, so it looks the same under the mouse and while pressed. */
class LimiterButton : public LeftButtonControl<juce::ToggleButton>
{
public:
    explicit LimiterButton (const juce::String& caption);
    ~LimiterButton() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    const juce::String caption;

protected:
    /** Black, the picture, and the caption at the bottom of the given area. */
    void paintFaceAndCaption (juce::Graphics&, juce::Rectangle<int> captionBox, juce::Justification);

    float captionFontHeight = 0.0f;
    juce::Rectangle<int> captionArea, stateArea;
    juce::Image picture;
    juce::Point<int> picturePosition;

    JUCE_DECLARE_NON_COPYABLE (LimiterButton)
};
