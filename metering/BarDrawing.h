#pragma once

#include <kr_gui/kr_gui.h>

/** True for a held level whose one-decimal text would read -100.0 or less: such read-outs show
    "-inf". The unit reports silence as -144 dBFS, and numbers that long do not fit the boxes. */
bool readsAsSilence (float dB) noexcept;

/** Draws a one-line read-out into its box. A text wider than the box is drawn narrower, down
    to half its width, rather than cut off with an ellipsis. */
void drawReadOutText (juce::Graphics&, const juce::String& text, juce::Rectangle<float> box, juce::Justification);

/** Repaints the columns of a bar between two x positions (a mask's edge before and after a
    reading, or a marker's old and new place), with a margin for anti-aliasing and the
    marker's width; the whole bar when either position is not a number. A new reading thus
    costs the pixels that change, not the whole bar. */
void repaintColumns (juce::Component& bar, float x0, float x1, float margin = 2.0f);

/** The picture as an RGB image when none of its pixels is translucent, else the picture itself.
    Drawn into the window's ARGB image, an RGB picture is copied rather than blended: the same
    pixels for a fraction of the work, which every meter frame pays. */
juce::Image opaqueCopy (const juce::Image& picture);

/** Drawing shared by the bars of the bar meter view. */
namespace BarDrawing
{
extern const juce::Colour maskColour;

// Readings far outside any scale are held here, so no drawing arithmetic meets infinities.
constexpr double readingLimit = 1.0e6;

/** A fraction limited to 0..1, NaN reading as 0 (an empty bar). */
float unitOrZero (float f) noexcept;

/** A scale under a bar: base line, n + 1 ticks and a label under each tick. */
void drawScale (juce::Graphics& g, float x0, float width, float bottom, int divisions,
                const std::function<int (int)>& labelAt);
}
