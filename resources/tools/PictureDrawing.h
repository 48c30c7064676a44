#pragma once

#include <juce_graphics/juce_graphics.h>

/** Draws the window's pictures. The PNG files in resources/pictures are this code's output
    (written by the kr_draw_pictures program); the resource tests check that they still match,
    so a change here must be followed by redrawing them (build the kr_redraw_pictures target). */
namespace PictureDrawing
{
struct Picture
{
    const char* fileName;
    juce::Image (*draw) (const juce::Typeface::Ptr& boldFace);
};

juce::Image buttonFace (const juce::Typeface::Ptr&);      // 100 x 74
juce::Image kMeterBar (const juce::Typeface::Ptr&);       // 638 x 18
juce::Image clipBar (const juce::Typeface::Ptr&);         // 156 x 40
juce::Image grBar (const juce::Typeface::Ptr&);           // 376 x 18
juce::Image levelBar (const juce::Typeface::Ptr&);        // 495 x 18
juce::Image logo (const juce::Typeface::Ptr& boldFace);   // 88 x 19

/** The colour zones of the LED strips, in the units their scales show. A lamp takes the
    colour of the level at its left edge, where it starts to light: a lamp that lights
    only above 0 dBFS is red. */
namespace Zones
{
    constexpr float levelYellowDb = -5.0f, levelRedDb = 0.0f;   // level bar, -36..+3 dBFS
    constexpr float kYellow = 0.0f, kRed = 4.0f;                // K-meter bar, K values
    constexpr float clipYellowDb = 2.0f, clipRedDb = 4.5f;      // clip bar, 0..6 dB

    /** The level in dBFS at x of the level bar (peak scale: -36..+3 over 495 pixels). */
    float levelDbAt (float x) noexcept;

    /** The K value at x of the K-meter picture, the lowest of the three modes' windows
        (from x 1, 18 and 68, 570 pixels for -68..0 dBFS, K offsets 12, 14, 20). */
    float kValueAt (float x) noexcept;

    /** The clip reading in dB at x of the clip bar (0..6 dB over 156 pixels). */
    float clipDbAt (float x) noexcept;
}

/** Every picture with the file name it is stored under. */
const std::vector<Picture>& all();
}
