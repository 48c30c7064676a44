/*
 * Shared drawing helpers for the meter bars: a scale with ticks and labels, a test for held levels
 * that read as silence, partial repaints between two x positions, a read-out that squeezes its
 * text rather than cutting it, and an opaque copy of a bar picture. None of the functions keeps
 * state; each works only on the graphics context, component or image it is given.
 */
#include "BarDrawing.h"

namespace BarDrawing
{
// Drawn over the unlit part of a bar; its alpha lets the picture show through, dimmed.
const juce::Colour maskColour (0xcc000000);

float unitOrZero (float f) noexcept
{
    return kr::clampUnit (f);
}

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
        // Example: a tick at xi 5 with a 30-pixel label gives boxWidth 32 and centre max(5, 15) =
        // 15, so the box starts at -1 and the centred text starts at 0.
        const float centre = juce::jmax ((float) (int) (xi - 10.0f) + 10.0f, std::ceil (textWidth / 2.0f));
        g.drawText (label, juce::Rectangle<float> (centre - boxWidth / 2.0f, (float) (int) (bottom + 5.0f), boxWidth, 20.0f),
                    juce::Justification::centredTop, true);
    }
}
}

bool readsAsSilence (float dB) noexcept
{
    // Rounds the magnitude to tenths in double: -99.95 gives 1000 and reads as silence (its text
    // would be -100.0), while -99.94 gives 999 and does not; NaN and positive levels fail the
    // first test.
    return dB < 0.0f && std::floor (std::abs ((double) dB) * 10.0 + 0.5) >= 1000.0;
}

void repaintColumns (juce::Component& bar, float x0, float x1, float margin)
{
    if (std::isnan (x0) || std::isnan (x1))
    {
        bar.repaint();
        return;
    }

    // Clamped to ±1e6 before the int cast so infinities cannot overflow it; e.g. x0 40.7, x1 10.3
    // and margin 2 repaint x 8 to 43.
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
