#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kr
{
/** Blurs a single-channel image in place with a stack blur: each pass weighs the neighbours
    within the radius by a tent (radius + 1 at the centre, falling by one per pixel), edge
    pixels standing in for those beyond the border. A horizontal pass is followed by a
    vertical one. The radius is held within 2..254; other image formats are left alone. */
void stackBlur (juce::Image& image, int radius);

/** One pass over a line of values, in place; step is the distance between neighbours. */
void stackBlurLine (juce::uint8* line, int count, int step, int radius, std::vector<juce::uint8>& scratch);
}
