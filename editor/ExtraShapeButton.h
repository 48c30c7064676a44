#pragma once

#include <kr_gui/kr_gui.h>

/** The small triangle that opens or closes a section. */
class ExtraShapeButton : public juce::ShapeButton
{
public:
    ExtraShapeButton();
    juce::MouseCursor getMouseCursor() override;
};
