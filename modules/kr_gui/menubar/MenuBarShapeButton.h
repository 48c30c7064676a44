#pragma once

#include "MenuBarButton.h"

/** A button that draws a filled vector icon, kept transformed to its place in the button. */
class MenuBarShapeButton : public MenuBarButton
{
public:
    void resized() override;
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void setContentHeight (float height) override;
    int getContentWidthForHeight (float height) override;

    void setShape (const juce::Path&);
    const juce::Path& getShape() const noexcept { return shape; }

    /** No line or curve segment: start points alone do not count. */
    static bool isEmptyShape (const juce::Path&);

protected:
    void fitShapeInto (juce::Rectangle<float> area);

    juce::Path shape;
};
