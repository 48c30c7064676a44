#pragma once

// Pixel checks for views painted by JUCE's software renderer.

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

namespace krtest
{
/** The component and its children as the software renderer paints them. */
inline juce::Image render (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true,
                       juce::SoftwareImageType());
    juce::Graphics g (image);
    c.paintEntireComponent (g, false);
    return image;
}

inline bool near (juce::Colour a, juce::Colour b, int tolerance = 2)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

/** A picture pixel under the views' translucent black mask. */
inline juce::Colour masked (juce::Colour p)
{
    return p.interpolatedWith (juce::Colours::black, 0.8f);
}

/** Counts the pixels of a region that differ from the reference. */
inline int countDifferences (const juce::Image& image, juce::Rectangle<int> area, const std::function<juce::Colour (int, int)>& expected,
                             int tolerance = 2)
{
    int differences = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (! near (image.getPixelAt (x, y), expected (x, y), tolerance))
                ++differences;

    return differences;
}

/** True when some pixel of the region is not black. */
inline bool hasInk (const juce::Image& image, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getBrightness() > 0.05f)
                return true;

    return false;
}

/** The brightest pixel of a region: the colour a text is fully drawn in. */
inline juce::Colour brightest (const juce::Image& image, juce::Rectangle<int> area)
{
    juce::Colour best (0xff000000);

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            auto c = image.getPixelAt (x, y);
            if (c.getRed() + c.getGreen() + c.getBlue() > best.getRed() + best.getGreen() + best.getBlue())
                best = c;
        }

    return best;
}

/** A text drawn on black into a box of the given size, for comparison with a view's drawing. */
inline juce::Image renderText (const juce::String& text, int w, int h, juce::Rectangle<float> box, float fontHeight,
                               juce::Colour colour, juce::Justification justification)
{
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (juce::Colours::black);
    g.setColour (colour);
    g.setFont (juce::Font (fontHeight));
    g.drawText (text, box, justification, true);
    return image;
}
}
