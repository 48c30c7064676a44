#pragma once

#include "../utils/LeftButtonControl.h"
#include "MainMenuColours.h"

/** A small menu-bar button that draws an icon or a short text in one of three colours.

    The owner lays it out with setContentHeight / getContentWidthForHeight, colours it with
    setColours and gives it its action through onClick, where rightClick tells a right-button
    click from a left one. */
class MenuBarButton : public LeftButtonControl<juce::Button>
{
public:
    MenuBarButton();

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    virtual void setColours (const MainMenuColours&);
    virtual void setContentHeight (float height) = 0;
    virtual int getContentWidthForHeight (float height) = 0;

    /** Disabled (itself or an ancestor), else on, else normal. */
    juce::Colour getContentColour() const;

    juce::Colour normalColour, onColour, disabledColour;
    float downShrink = 0.04f;
    /** True only while a right-button press or release is handled. */
    bool rightClick = false;

    /** The right button clicks too (the owner tells the clicks apart by rightClick); other
        buttons than the left do nothing otherwise. */
    bool acceptsRightClick = false;

protected:
    bool acceptsPress (juce::ModifierKeys mods) const override;
};
