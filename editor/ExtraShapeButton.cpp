/*
 * Gives the opener triangle grey colours, lighter under the mouse, and a pointing-hand cursor.
 */
#include "ExtraShapeButton.h"

ExtraShapeButton::ExtraShapeButton()
    : juce::ShapeButton ("opener_button", juce::Colour (0xffa0a0a0), juce::Colour (0xffe0e0e0), juce::Colour (0xffa0a0a0))
{
}

juce::MouseCursor ExtraShapeButton::getMouseCursor()
{
    return juce::MouseCursor::PointingHandCursor;
}
