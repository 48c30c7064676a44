/*
 * Blurs a single-channel image in place by running one-dimensional stack-blur passes, first along
 * every row and then down every column, each pass reading what the previous one wrote. The scratch
 * vector is reused across all lines and holds the ring of values under the tent.
 */
#include "StackBlur.h"

namespace kr
{
void stackBlurLine (juce::uint8* line, int count, int step, int radius, std::vector<juce::uint8>& scratch)
{
    if (count <= 0 || radius <= 0)
        return;

    const int stackSize = 2 * radius + 1;
    // The tent weights add up to (r + 1)²: for radius 2 they are 1, 2, 3, 2, 1, which sum to 9.
    const auto divisor = (juce::uint32) ((radius + 1) * (radius + 1));
    scratch.assign ((size_t) stackSize, 0);

    const auto at = [&] (int i) { return (juce::uint32) line[(size_t) (juce::jlimit (0, count - 1, i) * step)]; };

    // The stack holds the 2r + 1 values under the tent; sumOut those left of its peak and the
    // peak itself, sumIn those right of it, so that moving one pixel costs a few additions.
    juce::uint32 sum = 0, sumIn = 0, sumOut = 0;

    // Left of the line, the first pixel stands in for the values beyond the border, weighted 1 to
    // r + 1.
    for (int i = 0; i <= radius; ++i)
    {
        const auto v = at (0);
        scratch[(size_t) i] = (juce::uint8) v;
        sum += v * (juce::uint32) (i + 1);
        sumOut += v;
    }

    for (int i = 1; i <= radius; ++i)
    {
        const auto v = at (i);
        scratch[(size_t) (i + radius)] = (juce::uint8) v;
        sum += v * (juce::uint32) (radius + 1 - i);
        sumIn += v;
    }

    int stackPointer = radius;

    for (int x = 0; x < count; ++x)
    {
        line[(size_t) (x * step)] = (juce::uint8) (sum / divisor);

        sum -= sumOut;
        // The slot r + 1 past the peak, taken modulo the ring size, holds the oldest value; with
        // radius 2 and the pointer at 2, that is slot 0.
        const int leaving = (stackPointer + radius + 1) % stackSize;
        sumOut -= scratch[(size_t) leaving];

        const auto entering = at (x + radius + 1);
        scratch[(size_t) leaving] = (juce::uint8) entering;
        sumIn += entering;
        sum += sumIn;

        stackPointer = (stackPointer + 1) % stackSize;
        const auto peak = (juce::uint32) scratch[(size_t) stackPointer];
        sumOut += peak;
        sumIn -= peak;
    }
}

void stackBlur (juce::Image& image, int radius)
{
    if (! image.isValid() || image.getFormat() != juce::Image::SingleChannel)
        return;

    radius = juce::jlimit (2, 254, radius);

    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
    std::vector<juce::uint8> scratch;

    for (int y = 0; y < data.height; ++y)
        stackBlurLine (data.getLinePointer (y), data.width, data.pixelStride, radius, scratch);

    for (int x = 0; x < data.width; ++x)
        stackBlurLine (data.getPixelPointer (x, 0), data.height, data.lineStride, radius, scratch);
}
}
