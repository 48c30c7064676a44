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

    juce::Image buttonFace (const juce::Typeface::Ptr&);     // 100 x 74
    juce::Image kMeterBar (const juce::Typeface::Ptr&);      // 638 x 18
    juce::Image clipBar (const juce::Typeface::Ptr&);        // 156 x 40
    juce::Image grBar (const juce::Typeface::Ptr&);          // 376 x 18
    juce::Image levelBar (const juce::Typeface::Ptr&);       // 495 x 18
    juce::Image logo (const juce::Typeface::Ptr& boldFace);  // 88 x 19

    /** Every picture with the file name it is stored under. */
    const std::vector<Picture>& all();
}
