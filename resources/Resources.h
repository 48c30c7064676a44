#pragma once

#include <juce_graphics/juce_graphics.h>

/** The pictures and typefaces compiled into the plug-in. Pictures come from the framework's
    image cache, so every view shares one decoded copy; each is read from its array with the
    array's own length. */
namespace Resources
{
juce::Image buttonFace();   // 100 x 74, the switch column's buttons
juce::Image kMeterBar();    // 638 x 18
juce::Image clipBar();      // 156 x 40
juce::Image grBar();        // 376 x 18, gain reduction
juce::Image levelBar();     // 495 x 18
juce::Image logo();         // 88 x 19

/** New typefaces made from the embedded Lato files. */
juce::Typeface::Ptr createRegularTypeface();
juce::Typeface::Ptr createBoldTypeface();

/** The embedded bytes, for checks. */
juce::MemoryBlock regularTypefaceData();
juce::MemoryBlock boldTypefaceData();
}
