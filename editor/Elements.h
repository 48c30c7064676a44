#pragma once

#include <kr_gui/kr_gui.h>

/** The value controls of the limiter and colour panels: a rotary slider worked by a vertical
    drag (250 pixels for the whole range) that draws no knob, only its caption with the unit and
    the value as a large text, with a translucent highlight while the mouse is over it.

    The sliders know nothing of the registry: their owner sets values without notification and
    attaches onDragStart, onValueChange and onDragEnd to it (KrParamsAttachment). Message thread
    only. */
class MouseOverSlider : public LeftButtonControl<juce::Slider>
{
public:
    /** paramIndex: the parameter whose value text and wheel steps the slider shows. */
    explicit MouseOverSlider (int paramIndex);

    /** A notch moves the value to the next step of the parameter's wheel steps whose text
        differs from the one shown, so every notch shows a change of one step (a stepped
        control's next value); a notch at the end of the range sends nothing. */
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    /** The value one notch moves to (direction +1 up, -1 down); the current value where no
        step beyond it shows another text. */
    double valueAfterWheelNotch (int direction) const;

    const int paramIndex;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    bool isHighlighted() const noexcept { return mouseIsOver; }
    float getBaseFontHeight() const noexcept { return baseFontHeight; }
    juce::Rectangle<int> getTextArea() const noexcept { return textArea; }

    static const juce::Colour grey, green, red;

    /** How far a caption or value may be squeezed sideways to fit its area. */
    static constexpr float minimumTextScale = 0.7f;

protected:
    /** Black background, the caption in grey at the top, the value centred in its colour. */
    void paintCaptionAndValue (juce::Graphics&, const juce::String& caption, const juce::String& valueText,
                               juce::Colour valueColour);

    /** The value text the host shows for the parameter at this value, without its unit (the
        caption carries it). */
    static juce::String hostValueText (int paramIndex, double value);

private:
    bool mouseIsOver = false;
    juce::Time lastWheelTime;
    float smoothWheelRest = 0.0f;
    float baseFontHeight = 0.0f;
    juce::Rectangle<int> textArea;

    JUCE_DECLARE_NON_COPYABLE (MouseOverSlider)
};

class InputSlider : public MouseOverSlider
{
public:
    InputSlider();
    void paint (juce::Graphics&) override;
};

class AttackSlider : public MouseOverSlider
{
public:
    AttackSlider();
    void paint (juce::Graphics&) override;
};

class ClippingSlider : public MouseOverSlider
{
public:
    ClippingSlider();
    void paint (juce::Graphics&) override;
};

class WidthSlider : public MouseOverSlider
{
public:
    WidthSlider();
    void paint (juce::Graphics&) override;

    /** Green while the unit processes mid/side, grey otherwise. */
    bool isActive = false;
};

class ReleaseSlider : public MouseOverSlider
{
public:
    ReleaseSlider();
    void paint (juce::Graphics&) override;

    /** Green unless I-RELEASE is on. */
    bool isActive = false;
};

class OutputSlider : public MouseOverSlider
{
public:
    OutputSlider();
    void paint (juce::Graphics&) override;
};

class DriveSlider : public MouseOverSlider
{
public:
    DriveSlider();
    void paint (juce::Graphics&) override;
};

class AmountSlider : public MouseOverSlider
{
public:
    AmountSlider();
    void paint (juce::Graphics&) override;
};

class FreqSlider : public MouseOverSlider
{
public:
    FreqSlider();
    void paint (juce::Graphics&) override;
};
