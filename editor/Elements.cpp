/*
 * Holds the editor's rotary sliders. MouseOverSlider draws a caption and the host's value text
 * without its unit, highlights itself while the mouse is over it, and turns each wheel notch into
 * one visible step of that text. hostValueText builds the parameters' text functions once; every
 * paint uses it, and so does valueAfterWheelNotch, which searches a grid of wheelSteps for the
 * next different text. The subclasses only set their parameter, range, caption and value colour.
 */
#include "Elements.h"
#include "plugin/ParamsManager.h"

const juce::Colour MouseOverSlider::grey (0xff808080);
const juce::Colour MouseOverSlider::green (0xff00ff00);
const juce::Colour MouseOverSlider::red (0xffff0000);

MouseOverSlider::MouseOverSlider (int index) : paramIndex (index)
{
    // No text box: paint draws the value itself inside textArea.
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    setSliderStyle (juce::Slider::RotaryVerticalDrag);
    setOpaque (true);
}

double MouseOverSlider::valueAfterWheelNotch (int direction) const
{
    const auto v = getValue();

    // An index outside the automatable parameters, or no direction, leaves the value unchanged.
    if (paramIndex < 0 || paramIndex >= ParamData::numAutomatableParams || direction == 0)
        return v;

    const int n = ParamData::wheelSteps[paramIndex];
    const auto shown = hostValueText (paramIndex, v);
    const int d = direction > 0 ? 1 : -1;

    // The first step beyond the value that shows another text; the texts rise with the value.
    for (int k = d > 0 ? (int) std::floor (v * n) + 1 : (int) std::ceil (v * n) - 1; k >= -1 && k <= n + 1; k += d)
    {
        // The search starts at the grid step past v, so a value on the grid skips itself. With n
        // 100, v 0.253 tries 0.26 going up or 0.25 going down; v 0.25 tries 0.26 or 0.24. Targets
        // are clamped to the slider's range.
        const auto target = juce::jlimit (getMinimum(), getMaximum(), (double) k / (double) n);

        if (hostValueText (paramIndex, target) != shown)
            return target;

        // Once the clamped target reaches the end of the range, no later step can differ, so the
        // search stops and v is returned; k is also kept within -1 to n + 1.
        if (target == (d > 0 ? getMaximum() : getMinimum()))
            break;
    }

    return v;
}

void MouseOverSlider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Repeated events of one notch, and the wheel while a button is down, do nothing.
    if (! isEnabled() || e.mods.isAnyMouseButtonDown() || e.eventTime == lastWheelTime)
        return;

    // Stored so that a second event with the same time counts as the same notch and is ignored.
    lastWheelTime = e.eventTime;
    // The larger axis decides. A horizontal move counts the other way round, and a reversed wheel
    // flips the sign.
    auto amount = (std::abs (wheel.deltaX) > std::abs (wheel.deltaY) ? -wheel.deltaX : wheel.deltaY) * (wheel.isReversed ? -1.0f : 1.0f);

    // A touchpad's smooth scrolling counts a notch per 50/256, the size of one wheel notch.
    if (wheel.isSmooth)
    {
        // For example, two touchpad deltas of 0.1 add up to 0.2, which is over 50/256 ≈ 0.195, and
        // make one notch. Only the sign of the sum is used, and the rest starts again from zero.
        smoothWheelRest += amount;

        if (std::abs (smoothWheelRest) < 50.0f / 256.0f)
            return;

        amount = smoothWheelRest;
        smoothWheelRest = 0.0f;
    }

    // A zero delta from a discrete wheel makes no notch.
    if (amount == 0.0f)
        return;

    const auto target = valueAfterWheelNotch (amount > 0.0f ? 1 : -1);

    // No edit is made when no different text lies in that direction, for example at the end of the
    // range.
    if (target == getValue())
        return;

    // The change is framed as a drag start and end, as a mouse drag would be, and its listeners
    // are called synchronously inside that frame.
    const ScopedDragNotification drag (*this);
    setValue (target, juce::sendNotificationSync);
}

void MouseOverSlider::mouseEnter (const juce::MouseEvent& e)
{
    // The flag drives the highlight drawn in paintOverChildren.
    mouseIsOver = true;
    juce::Slider::mouseEnter (e);
    repaint();
}

void MouseOverSlider::mouseExit (const juce::MouseEvent& e)
{
    mouseIsOver = false;
    juce::Slider::mouseExit (e);
    repaint();
}

void MouseOverSlider::paintOverChildren (juce::Graphics& g)
{
    if (! mouseIsOver)
        return;

    const auto w = (float) getWidth(), h = (float) getHeight();
    // A translucent white gradient over the whole slider marks the hover.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x44ffffff), w / 2.0f, 0.0f,
                                             juce::Colour (0x33ffffff), w / 2.0f, h, false));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 10.0f);
}

void MouseOverSlider::resized()
{
    // The framework slider's own layout is not wanted: there is no text box to place.
    const auto h = (float) getHeight();
    // For example, a height of 80 gives a value font of 40, a caption font of 20 and a text area
    // starting at y 8, 72 high.
    baseFontHeight = 0.5f * h;
    textArea = { 0, (int) (0.1f * h), getWidth(), (int) (0.9f * h) };
}

void MouseOverSlider::paintCaptionAndValue (juce::Graphics& g, const juce::String& caption, const juce::String& valueText,
                                            juce::Colour valueColour)
{
    g.fillAll (juce::Colours::black);

    // A text wider than its area is squeezed rather than cut short: with the embedded Lato,
    // "RELEASE ms", "AMOUNT %" and the frequencies from "10000" up are a little too wide,
    // and an ellipsis would hide the unit or the value itself.
    g.setColour (grey);
    g.setFont (juce::Font (0.5f * baseFontHeight));
    g.drawFittedText (caption, textArea, juce::Justification::centredTop, 1, minimumTextScale);

    g.setFont (juce::Font (baseFontHeight));
    g.setColour (valueColour);
    g.drawFittedText (valueText, textArea, juce::Justification::centred, 1, minimumTextScale);
}

juce::String MouseOverSlider::hostValueText (int paramIndex, double value)
{
    // Made once: a paint must not build function objects.
    static const auto functions = [] {
        // One text function per automatable parameter, indexed by parameter.
        std::array<KrDawParameter::TextFunction, ParamData::numAutomatableParams> f;

        for (int i = 0; i < ParamData::numAutomatableParams; ++i)
            f[(size_t) i] = OlvexParamsManager::getFloatToTextFunction (i);

        return f;
    }();

    // An index outside the table gives an empty text.
    if (paramIndex < 0 || paramIndex >= ParamData::numAutomatableParams)
        return {};

    // The host gets the value as a float; the unit follows the last blank.
    const auto text = functions[(size_t) paramIndex]((float) value);
    // For example, a text such as "12.5 dB" shows as "12.5", while a text without a blank is kept
    // whole. The wheel search compares these shortened texts.
    return text.containsChar (' ') ? text.upToLastOccurrenceOf (" ", false, false) : text;
}

//==============================================================================
InputSlider::InputSlider() : MouseOverSlider (ParamData::inputLevel) { setRange (0.0, 1.0, 0.0); }
// The lower end of each range is where the wheel search clamps going down. The drive, amount and
// frequency sliders take their texts and wheel steps from the odd parameters, the even stage's
// sliders included.
AttackSlider::AttackSlider() : MouseOverSlider (ParamData::attack) { setRange (0.0004, 1.0, 0.0); }
ClippingSlider::ClippingSlider() : MouseOverSlider (ParamData::veltrix) { setRange (0.0, 1.0, 0.0); }
WidthSlider::WidthSlider() : MouseOverSlider (ParamData::width) { setRange (0.0, 1.0, 0.0); }
ReleaseSlider::ReleaseSlider() : MouseOverSlider (ParamData::release) { setRange (1.0 / 130.0, 1.0, 0.0); }
OutputSlider::OutputSlider() : MouseOverSlider (ParamData::outputLevel) { setRange (0.0, 1.0, 0.0); }
DriveSlider::DriveSlider() : MouseOverSlider (ParamData::oddDrive) { setRange (0.01, 1.0, 0.0); }
AmountSlider::AmountSlider() : MouseOverSlider (ParamData::oddAmount) { setRange (0.01, 1.0, 0.0); }
FreqSlider::FreqSlider() : MouseOverSlider (ParamData::oddFrequency) { setRange (0.0, 1.0, 0.0); }

void InputSlider::paint (juce::Graphics& g)
{
    paintCaptionAndValue (g, "INPUT dB", hostValueText (ParamData::inputLevel, getValue()), green);
}

void AttackSlider::paint (juce::Graphics& g)
{
    paintCaptionAndValue (g, "ATTACK ms", hostValueText (ParamData::attack, getValue()), green);
}

void ClippingSlider::paint (juce::Graphics& g)
{
    const auto v = getValue();
    // VELTRIX turns red only at exactly 1.0, the top of its range.
    paintCaptionAndValue (g, "VELTRIX %", hostValueText (ParamData::veltrix, v), v == 1.0 ? red : green);
}

void WidthSlider::paint (juce::Graphics& g)
{
    // The value shows grey while isActive is false.
    paintCaptionAndValue (g, "WIDTH dB", hostValueText (ParamData::width, getValue()), isActive ? green : grey);
}

void ReleaseSlider::paint (juce::Graphics& g)
{
    paintCaptionAndValue (g, "RELEASE ms", hostValueText (ParamData::release, getValue()), isActive ? green : grey);
}

void OutputSlider::paint (juce::Graphics& g)
{
    paintCaptionAndValue (g, "OUTPUT dB", hostValueText (ParamData::outputLevel, getValue()), green);
}

void DriveSlider::paint (juce::Graphics& g)
{
    paintCaptionAndValue (g, "DRIVE %", hostValueText (ParamData::oddDrive, getValue()), green);
}

void AmountSlider::paint (juce::Graphics& g)
{
    paintCaptionAndValue (g, "AMOUNT %", hostValueText (ParamData::oddAmount, getValue()), green);
}

void FreqSlider::paint (juce::Graphics& g)
{
    paintCaptionAndValue (g, "FREQ Hz", hostValueText (ParamData::oddFrequency, getValue()), green);
}
