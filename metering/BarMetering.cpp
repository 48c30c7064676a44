#include "BarMetering.h"
#include "resources/Resources.h"

namespace
{
const juce::Colour maskColour (0xcc000000);

// Readings far outside any scale are held here, so no drawing arithmetic meets infinities.
constexpr double readingLimit = 1.0e6;

/** A fraction limited to 0..1, NaN reading as 0 (an empty bar). */
float unitOrZero (float f) noexcept
{
    return kr::clampUnit (f);
}

/** A scale under a bar: base line, n + 1 ticks and a label under each tick. */
void drawScale (juce::Graphics& g, float x0, float width, float bottom, int divisions,
                const std::function<int (int)>& labelAt)
{
    g.setColour (juce::Colours::grey);
    g.drawLine (x0, bottom, x0 + width, bottom, 1.5f);
    g.setFont (juce::Font (15.0f));

    for (int i = 0; i <= divisions; ++i)
    {
        const float xi = x0 + (float) i * width / (float) divisions;
        g.drawLine (xi, bottom, xi, bottom + 4.0f, 1.5f);
        // Centred on the tick in a 20-pixel box. The box grows evenly when a label such as
        // "-36" is wider than that, and a label that would start left of the component moves
        // right just enough, so no label loses a digit or its sign.
        const juce::String label (labelAt (i));
        const float textWidth = g.getCurrentFont().getStringWidthFloat (label);
        const float boxWidth = juce::jmax (20.0f, std::ceil (textWidth) + 2.0f);
        const float centre = juce::jmax ((float) (int) (xi - 10.0f) + 10.0f, std::ceil (textWidth / 2.0f));
        g.drawText (label, juce::Rectangle<float> (centre - boxWidth / 2.0f, (float) (int) (bottom + 5.0f), boxWidth, 20.0f),
                    juce::Justification::centredTop, true);
    }
}
}

bool readsAsSilence (float dB) noexcept
{
    return dB < 0.0f && std::floor (std::abs ((double) dB) * 10.0 + 0.5) >= 1000.0;
}

void repaintColumns (juce::Component& bar, float x0, float x1, float margin)
{
    if (std::isnan (x0) || std::isnan (x1))
    {
        bar.repaint();
        return;
    }

    const auto left = (int) std::floor (juce::jmax (-1.0e6f, juce::jmin (x0, x1)) - margin);
    const auto right = (int) std::ceil (juce::jmin (1.0e6f, juce::jmax (x0, x1)) + margin);
    bar.repaint (left, 0, right - left, bar.getHeight());
}

void drawReadOutText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> box, juce::Justification justification)
{
    if (g.getCurrentFont().getStringWidthFloat (text) <= box.getWidth())
        g.drawText (text, box, justification, true);
    else
        g.drawFittedText (text, box.toNearestInt(), justification, 1, 0.5f);
}

juce::Image opaqueCopy (const juce::Image& picture)
{
    if (! picture.isValid() || ! picture.hasAlphaChannel())
        return picture;

    const juce::Image::BitmapData source (picture, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            if (source.getPixelColour (x, y).getAlpha() != 0xff)
                return picture;

    juce::Image copy (juce::Image::RGB, picture.getWidth(), picture.getHeight(), false, juce::SoftwareImageType());
    juce::Image::BitmapData dest (copy, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            dest.setPixelColour (x, y, source.getPixelColour (x, y));

    return copy;
}

//==============================================================================
GRComponent::GRScale::GRScale() : picture (opaqueCopy (Resources::grBar()))
{
    setSize (picture.getWidth(), picture.getHeight() + 2);
    setOpaque (true);
}

float GRComponent::GRScale::maskEdge() const noexcept
{
    // NaN shows no reduction; anything below 0 covers the whole bar.
    float reduction = std::isnan (value) ? 0.0f : value;

    if (zoom)
        reduction *= 2.0f;

    reduction = juce::jlimit (-1.0f, 8.0f, reduction);
    return (1.0f - reduction / 8.0f) * (float) getWidth();
}

void GRComponent::GRScale::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);

    if (picture.isValid())
        g.drawImageAt (picture, 0, 0);

    g.setColour (maskColour);
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, maskEdge(), (float) getHeight()));
}

GRComponent::GRComponent()
{
    addAndMakeVisible (scale1);
    addAndMakeVisible (scale2);
    scale1.setBounds (5, 0, 376, 20);
    scale2.setBounds (5, 20, 376, 20);
    setOpaque (true);
}

void GRComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    const int divisions = zoom ? 4 : 8;
    drawScale (g, (float) scale2.getX(), (float) scale2.getWidth(), (float) scale2.getBottom(), divisions,
               [divisions] (int i) { return divisions - i; });
}

//==============================================================================
ClipComponent::ClipScale::ClipScale() : picture (opaqueCopy (Resources::clipBar()))
{
    setSize (picture.getWidth(), picture.getHeight());
    setOpaque (true);
}

float ClipComponent::ClipScale::maskEdge() const noexcept
{
    // Beyond 0..1 the mask is empty or covers everything, as it would unlimited.
    return unitOrZero (value) * (float) getWidth();
}

void ClipComponent::ClipScale::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);

    if (picture.isValid())
        g.drawImageAt (picture, 0, 0);

    const auto w = (float) getWidth();
    const float edge = maskEdge();
    g.setColour (maskColour);
    g.fillRect (juce::Rectangle<float> (edge, 0.0f, w - edge, (float) getHeight()));
}

ClipComponent::ClipComponent()
{
    addAndMakeVisible (scale);
    scale.setBounds (5, 0, 156, 40);
    setOpaque (true);
}

void ClipComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    drawScale (g, (float) scale.getX(), (float) scale.getWidth(), (float) scale.getBottom(), 6, [] (int i) { return i; });
}

//==============================================================================
LevelComponent::LevelScale::LevelScale() : picture (opaqueCopy (Resources::levelBar()))
{
    setSize (picture.getWidth(), picture.getHeight() + 2);
    setOpaque (true);
}

float LevelComponent::LevelScale::maskEdge() const noexcept
{
    return unitOrZero (rmsScale ? (value + 30.0f) / 30.0f : (value + 36.0f) / 39.0f) * (float) getWidth();
}

float LevelComponent::LevelScale::markerX() const noexcept
{
    // The marker never leaves the bar's right end; far below the bar it is simply not seen.
    const auto w = (float) getWidth();
    return hold < 1.0f ? juce::jmax (-10.0f, hold * w) : 0.997f * w;
}

void LevelComponent::LevelScale::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const float edge = maskEdge();

    g.fillAll (juce::Colours::black);

    if (picture.isValid())
        g.drawImageAt (picture, 0, 0);

    g.setColour (maskColour);
    g.fillRect (juce::Rectangle<float> (edge, 0.0f, w - edge, h));

    if (showHold)
    {
        const float x = markerX();
        g.setColour (juce::Colours::white);
        g.drawLine (x, 1.5f, x, h - 1.8f, 3.5f);
    }
}

LevelComponent::LevelText::LevelText()
{
    setSize (47, 20);
    setOpaque (true);
}

juce::String LevelComponent::LevelText::textFor (float heldLevel)
{
    if (heldLevel == 0.0f)
        return "0.0";

    if (readsAsSilence (heldLevel))
        return "-inf";

    const auto text = kr::formatOneDecimal (std::isnan (heldLevel) ? (double) heldLevel
                                                                   : juce::jlimit (-readingLimit, readingLimit, (double) heldLevel));
    return heldLevel > 0.0f ? "+" + text : text;
}

void LevelComponent::LevelText::setValue (float heldLevel)
{
    const bool shownChanges = textFor (heldLevel) != textFor (value) || (heldLevel < 0.0f) != (value < 0.0f);
    value = heldLevel;

    if (shownChanges && show)
        repaint();
}

void LevelComponent::LevelText::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);

    if (! show)
        return;

    g.setFont (juce::Font (20.0f));
    g.setColour (value < 0.0f ? juce::Colours::white : juce::Colours::red);
    drawReadOutText (g, textFor (value), getLocalBounds().toFloat(), juce::Justification::centredRight);
}

LevelComponent::LevelComponent()
{
    for (auto* c : std::initializer_list<juce::Component*> { &scale1, &scale2, &text1, &text2 })
        addAndMakeVisible (c);

    scale1.setBounds (5, 0, 495, 20);
    scale2.setBounds (5, 20, 495, 20);
    text1.setBounds (500, 0, 47, 20);
    text2.setBounds (500, 20, 47, 20);
    setOpaque (true);
}

void LevelComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);

    if (rmsScale)
        drawScale (g, (float) scale2.getX(), (float) scale2.getWidth(), (float) scale2.getBottom(), 15,
                   [] (int i) { return -30 + 2 * i; });
    else
        drawScale (g, (float) scale2.getX(), (float) scale2.getWidth(), (float) scale2.getBottom(), 13,
                   [] (int i) { return -36 + 3 * i; });
}

void LevelComponent::setValue (int channel, float heldLevel)
{
    const float fraction = rmsScale ? (heldLevel + 30.0f) / 30.0f : (heldLevel + 36.0f) / 39.0f;
    const float threshold = rmsScale ? -29.9f : -35.9f;

    auto& ownBar = channel == 4 ? scale2 : scale1;
    auto& ownText = channel == 4 ? text2 : text1;
    auto& otherText = channel == 4 ? text1 : text2;

    // Both channels' holds come and go together; NaN compares as not below.
    const bool show = ! (heldLevel < threshold && otherText.value < threshold);
    const auto same = [] (float a, float b) { return a == b || (std::isnan (a) && std::isnan (b)); };

    // The unit repeats its holds with every frame: only what changes is painted again.
    if (! same (ownBar.hold, fraction))
    {
        const float before = ownBar.markerX();
        ownBar.hold = fraction;

        if (ownBar.showHold && show)
        {
            repaintColumns (ownBar, before, before, 3.0f);
            repaintColumns (ownBar, ownBar.markerX(), ownBar.markerX(), 3.0f);
        }
    }

    ownText.setValue (heldLevel);

    for (auto* bar : { &scale1, &scale2 })
    {
        if (bar->showHold != show)
        {
            bar->showHold = show;
            bar->repaint();
        }
    }

    for (auto* text : { &text1, &text2 })
    {
        if (text->show != show)
        {
            text->show = show;
            text->repaint();
        }
    }
}

//==============================================================================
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

//==============================================================================
const std::array<int, 14> BarMetering::naIndices {
    ParamData::mainScaleType, ParamData::measurePoint,
    ParamData::meterGrL, ParamData::meterGrR, ParamData::meterClip,
    ParamData::meterPeakL, ParamData::meterPeakR, ParamData::meterPeakPhL, ParamData::meterPeakPhR,
    ParamData::meterRmsL, ParamData::meterRmsR, ParamData::meterRmsPhL, ParamData::meterRmsPhR,
    ParamData::grMeterZoom
};

BarMetering::BarMetering (OlvexParamsManager& p) : params (p)
{
    inputButton.setClickingTogglesState (true);
    outputButton.setClickingTogglesState (true);

    auto* self = static_cast<KrParamsManager::NonAutomatableParamListener*> (this);

    inputButton.onClick = [this, self] {
        params.setNonAutomatableParamValue (self, ParamData::measurePoint, 0);
        outputButton.setToggleState (false, juce::dontSendNotification);
    };

    outputButton.onClick = [this, self] {
        params.setNonAutomatableParamValue (self, ParamData::measurePoint, 1);
        inputButton.setToggleState (false, juce::dontSendNotification);
    };

    for (auto* c : std::initializer_list<juce::Component*> { &grComponent, &clipComponent, &levelComponent,
                                                             &inputButton, &outputButton })
        addAndMakeVisible (c);

    levelComponent.setBounds (52, 67, 552, 60);
    grComponent.setBounds (52, 177, 386, 60);
    clipComponent.setBounds (454, 177, 166, 60);
    inputButton.setBounds (25, 29, 62, 22);
    outputButton.setBounds (90, 29, 80, 22);
    setOpaque (true);

    params.addParamListener (this, ParamData::msProcessing, KrParamsManager::sendCurrentValue);

    for (auto index : naIndices)
        params.addNonAutomatableParamListener (this, index, KrParamsManager::sendCurrentValue);
}

BarMetering::~BarMetering()
{
    params.removeParamListener (this, ParamData::msProcessing);

    for (auto index : naIndices)
        params.removeNonAutomatableParamListener (this, index);
}

float BarMetering::readingFromVar (const juce::var& value)
{
    const auto d = (double) value;

    if (std::isnan (d))
        return std::numeric_limits<float>::quiet_NaN();

    return (float) juce::jlimit (-readingLimit, readingLimit, d);
}

void BarMetering::refreshFromRegistry()
{
    if (params.isAutomatableIndex (ParamData::msProcessing))
        paramValueChanged (ParamData::msProcessing, params.getParamValue (ParamData::msProcessing));

    for (auto index : naIndices)
        if (params.isNonAutomatableIndex (index))
            nonAutomatableParamValueChanged (index, params.getNonAutomatableParamValue (index));
}

void BarMetering::paramValueChanged (int index, float value)
{
    if (index != ParamData::msProcessing || ! handOver.mayTouchComponents())
        return;

    msMode = value > 0.5f;
    repaint();
}

template <typename Bar>
void BarMetering::setBarValue (Bar& bar, float newValue)
{
    // Equal readings change nothing on screen: skip the repaint.
    if (bar.value == newValue || (std::isnan (bar.value) && std::isnan (newValue)))
        return;

    const float before = bar.maskEdge();
    bar.value = newValue;
    repaintColumns (bar, before, bar.maskEdge());
}

void BarMetering::nonAutomatableParamValueChanged (int index, juce::var value)
{
    if (! handOver.mayTouchComponents())
        return;

    switch (index)
    {
        case ParamData::measurePoint:
        {
            const bool input = value == juce::var (0);
            inputButton.setToggleState (input, juce::dontSendNotification);
            outputButton.setToggleState (! input, juce::dontSendNotification);
            repaint();
            break;
        }

        case ParamData::mainScaleType:
        {
            rmsScale = value != juce::var (0);

            if (levelComponent.rmsScale != rmsScale)
            {
                levelComponent.rmsScale = rmsScale;

                for (auto* bar : { &levelComponent.scale1, &levelComponent.scale2 })
                {
                    if (bar->rmsScale != rmsScale)
                    {
                        bar->rmsScale = rmsScale;
                        bar->repaint();
                    }
                }

                levelComponent.repaint();

                // The bars, markers and read-outs show the chosen kind of reading at once,
                // not the other kind's last values until the unit sends again.
                static constexpr std::array<int, 4> rmsReadings { ParamData::meterRmsL, ParamData::meterRmsR,
                                                                  ParamData::meterRmsPhL, ParamData::meterRmsPhR };
                static constexpr std::array<int, 4> peakReadings { ParamData::meterPeakL, ParamData::meterPeakR,
                                                                   ParamData::meterPeakPhL, ParamData::meterPeakPhR };

                for (int reading : rmsScale ? rmsReadings : peakReadings)
                    if (params.isNonAutomatableIndex (reading))
                        nonAutomatableParamValueChanged (reading, params.getNonAutomatableParamValue (reading));
            }

            repaint();
            break;
        }

        case ParamData::meterGrL: setBarValue (grComponent.scale1, readingFromVar (value)); break;
        case ParamData::meterGrR: setBarValue (grComponent.scale2, readingFromVar (value)); break;
        case ParamData::meterClip: setBarValue (clipComponent.scale, readingFromVar (value)); break;

        case ParamData::meterPeakL:
        case ParamData::meterPeakR:
            if (! rmsScale)
            {
                auto& bar = index == ParamData::meterPeakL ? levelComponent.scale1 : levelComponent.scale2;
                setBarValue (bar, readingFromVar (value));
            }
            break;

        case ParamData::meterRmsL:
        case ParamData::meterRmsR:
            if (rmsScale)
            {
                auto& bar = index == ParamData::meterRmsL ? levelComponent.scale1 : levelComponent.scale2;
                setBarValue (bar, readingFromVar (value));
            }
            break;

        case ParamData::meterPeakPhL:
        case ParamData::meterPeakPhR:
            if (! rmsScale)
                levelComponent.setValue (index == ParamData::meterPeakPhL ? 3 : 4, readingFromVar (value));
            break;

        case ParamData::meterRmsPhL:
        case ParamData::meterRmsPhR:
            if (rmsScale)
                levelComponent.setValue (index == ParamData::meterRmsPhL ? 3 : 4, readingFromVar (value));
            break;

        case ParamData::grMeterZoom:
        {
            const bool zoom = (bool) value;
            grComponent.zoom = grComponent.scale1.zoom = grComponent.scale2.zoom = zoom;
            grComponent.scale1.repaint();
            grComponent.scale2.repaint();
            grComponent.repaint();
            break;
        }

        default:
            break;
    }
}

void BarMetering::paint (juce::Graphics& g)
{
    using R = juce::Rectangle<float>;
    const auto centredLeft = juce::Justification::centredLeft;
    const auto centredRight = juce::Justification::centredRight;

    g.fillAll (juce::Colours::black);
    g.setColour (juce::Colours::grey);
    g.drawRect (getLocalBounds().toFloat(), 1.0f);

    g.setFont (juce::Font (20.0f));
    g.setColour (juce::Colours::white);
    g.drawText ("LIMITER", R (0, 0, 650, 30), juce::Justification::centred, true);

    g.setColour (juce::Colours::grey);
    g.drawText (rmsScale ? "LEVEL (RMS)" : "LEVEL", R (180, 30, 580, 20), centredLeft, true);
    g.drawText ("dBFS", R (30, 30, 580, 20), centredRight, true);

    g.drawText ("L", R (30, 66, 22, 20), centredLeft, true);
    g.drawText ("R", R (30, 86, 22, 20), centredLeft, true);

    g.drawText ("GAIN REDUCTION", R (30, 140, 376, 20), centredLeft, true);
    g.drawText ("LIMITER", R (52, 140, 386, 20), centredRight, true);
    g.drawText ("CLIPPER", R (454, 140, 166, 20), centredLeft, true);
    g.drawText ("dB", R (454, 140, 156, 20), centredRight, true);

    g.drawText (msMode ? "M" : "L", R (30, 176, 48, 20), centredLeft, true);
    g.drawText (msMode ? "S" : "R", R (30, 196, 48, 20), centredLeft, true);
}
