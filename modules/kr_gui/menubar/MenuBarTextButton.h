#pragma once

#include "MenuBarButton.h"

/** A button that draws a short text in a bold typeface that the owner gives it (the product's
    own); without one, in the framework's default sans-serif, bold. */
class MenuBarTextButton : public MenuBarButton
{
public:
    explicit MenuBarTextButton (juce::Typeface::Ptr typeface = nullptr);

    void resized() override;
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void setContentHeight (float height) override;
    int getContentWidthForHeight (float height) override;

    juce::Font font;
    juce::String text;
};
