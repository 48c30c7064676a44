/*
 * Serves the plug-in's embedded pictures and Lato typefaces from the BinaryData arrays. Each
 * picture function passes an array and its generated size to the framework's image cache. The
 * typeface functions build typefaces from the TTF bytes. The data functions copy those same bytes
 * into a MemoryBlock, so tests can compare them.
 */
#include "Resources.h"
#include "BinaryData.h"

namespace Resources
{
juce::Image buttonFace() { return juce::ImageCache::getFromMemory (BinaryData::ButtonFace_png, BinaryData::ButtonFace_pngSize); }
juce::Image kMeterBar() { return juce::ImageCache::getFromMemory (BinaryData::KMeterBar_png, BinaryData::KMeterBar_pngSize); }
juce::Image clipBar() { return juce::ImageCache::getFromMemory (BinaryData::ClipBar_png, BinaryData::ClipBar_pngSize); }
juce::Image grBar() { return juce::ImageCache::getFromMemory (BinaryData::GainReductionBar_png, BinaryData::GainReductionBar_pngSize); }
juce::Image levelBar() { return juce::ImageCache::getFromMemory (BinaryData::LevelBar_png, BinaryData::LevelBar_pngSize); }
juce::Image logo() { return juce::ImageCache::getFromMemory (BinaryData::Logo_png, BinaryData::Logo_pngSize); }

// The byte count is cast to size_t because BinaryData declares the sizes as int.
juce::Typeface::Ptr createRegularTypeface()
{
    return juce::Typeface::createSystemTypefaceFor (BinaryData::LatoRegular_ttf, (size_t) BinaryData::LatoRegular_ttfSize);
}

juce::Typeface::Ptr createBoldTypeface()
{
    return juce::Typeface::createSystemTypefaceFor (BinaryData::LatoBold_ttf, (size_t) BinaryData::LatoBold_ttfSize);
}

// Constructing a MemoryBlock from a pointer and a size copies the bytes, so the caller owns the
// result.
juce::MemoryBlock regularTypefaceData() { return { BinaryData::LatoRegular_ttf, (size_t) BinaryData::LatoRegular_ttfSize }; }
juce::MemoryBlock boldTypefaceData() { return { BinaryData::LatoBold_ttf, (size_t) BinaryData::LatoBold_ttfSize }; }
}
