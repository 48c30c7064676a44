#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The window's look wherever a component does not paint itself: a grey scheme, the embedded
    Lato Regular for every font, and flat buttons, toggle boxes, combo boxes and sliders.
    The editor installs it as the process-wide default while the window is open. */
class KorrinLookAndFeel : public juce::LookAndFeel_V3
{
public:
    KorrinLookAndFeel();
    ~KorrinLookAndFeel() override;

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool isMouseOverButton, bool isButtonDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isMouseOverButton, bool isButtonDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool isMouseOverButton, bool isButtonDown) override;
    int getAlertWindowButtonHeight() override;

    /** The framework's alert window, drawn with this look-and-feel whatever the default is:
        a window's boxes keep its look. */
    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message, const juce::String& button1,
                                          const juce::String& button2, const juce::String& button3,
                                          juce::MessageBoxIconType iconType, int numButtons,
                                          juce::Component* associatedComponent) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawLinearSliderBackground (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                                     float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawLinearSliderThumb (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                                float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;

    static const juce::Colour dark, light;

    /** The outline of the button that has the keyboard focus. */
    static const juce::Colour focusRing;

    /** The tick box drawn by drawToggleButton, in a 20 x 20 design square. */
    static juce::Path createTickBoxGlyph (bool ticked);

private:
    juce::Typeface::Ptr typeface;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KorrinLookAndFeel)
};
