/*
 * Draws two level bars, scale1 above scale2, each showing its picture up to the reading and the
 * mask colour beyond it, with a white marker at the held level, a one-decimal read-out to the
 * right and a dB scale under the lower bar. setValue turns a held level in dBFS into a fraction of
 * the bar's width, stores it as that bar's hold and hands the dBFS value to the channel's
 * read-out. Markers and read-outs of both channels are shown or hidden together, and only what
 * changes is painted again.
 */
#include "LevelComponent.h"
#include "BarDrawing.h"
#include "resources/Resources.h"

using BarDrawing::drawScale;
using BarDrawing::maskColour;
using BarDrawing::readingLimit;
using BarDrawing::unitOrZero;

LevelComponent::LevelScale::LevelScale() : picture (opaqueCopy (Resources::levelBar()))
{
    setSize (picture.getWidth(), picture.getHeight() + 2);
    setOpaque (true);
}

float LevelComponent::LevelScale::maskEdge() const noexcept
{
    // The RMS scale spans -30 to 0 dBFS and the other spans -36 to +3 dBFS; for example, -18 dBFS
    // on the non-RMS scale gives 18/39 ≈ 0.46, about 228 px on the 495-px bar.
    return unitOrZero (rmsScale ? (value + 30.0f) / 30.0f : (value + 36.0f) / 39.0f) * (float) getWidth();
}

float LevelComponent::LevelScale::markerX() const noexcept
{
    // The marker never leaves the bar's right end; far below the bar it is simply not seen.
    const auto w = (float) getWidth();
    // hold is already a fraction of the width, so 1 or more, and also NaN (it fails the test), put
    // the marker at 0.997 of the width, for example 493.5 px on a 495-px bar.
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
    // This check comes first so that both +0.0 and -0.0 read "0.0" with no sign.
    if (heldLevel == 0.0f)
        return "0.0";

    if (readsAsSilence (heldLevel))
        return "-inf";

    // NaN is passed on unclamped, and other levels are limited to ±readingLimit before formatting.
    const auto text = kr::formatOneDecimal (std::isnan (heldLevel) ? (double) heldLevel
                                                                   : juce::jlimit (-readingLimit, readingLimit, (double) heldLevel));
    return heldLevel > 0.0f ? "+" + text : text;
}

void LevelComponent::LevelText::setValue (float heldLevel)
{
    // The sign test catches a change of colour that leaves the text the same, since paint draws
    // levels below zero in white and all others in red.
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

    // The scale runs along the bottom of the lower bar, in steps of 2 dB from -30 on the RMS scale
    // and 3 dB from -36 otherwise.
    if (rmsScale)
        drawScale (g, (float) scale2.getX(), (float) scale2.getWidth(), (float) scale2.getBottom(), 15,
                   [] (int i) { return -30 + 2 * i; });
    else
        drawScale (g, (float) scale2.getX(), (float) scale2.getWidth(), (float) scale2.getBottom(), 13,
                   [] (int i) { return -36 + 3 * i; });
}

void LevelComponent::setValue (int channel, float heldLevel)
{
    // For example, on the non-RMS scale -12 dBFS gives 24/39 ≈ 0.615, which puts the marker near
    // 304 px; each threshold sits 0.1 dB above its scale's bottom.
    const float fraction = rmsScale ? (heldLevel + 30.0f) / 30.0f : (heldLevel + 36.0f) / 39.0f;
    const float threshold = rmsScale ? -29.9f : -35.9f;

    auto& ownBar = channel == 4 ? scale2 : scale1;
    auto& ownText = channel == 4 ? text2 : text1;
    auto& otherText = channel == 4 ? text1 : text2;

    // Both channels' holds come and go together; NaN compares as not below.
    const bool show = ! (heldLevel < threshold && otherText.value < threshold);
    // NaN never equals itself, so without this a NaN hold would repaint on every frame.
    const auto same = [] (float a, float b) { return a == b || (std::isnan (a) && std::isnan (b)); };

    // The unit repeats its holds with every frame: only what changes is painted again.
    if (! same (ownBar.hold, fraction))
    {
        // This is taken before hold changes so that the old marker's column is cleared too.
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
