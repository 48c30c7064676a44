#pragma once

#include "LeftButtonControl.h"

/** The menu bar's palette; the bar always uses these defaults. */
struct MainMenuColours
{
    juce::Colour backgroundTop { 0xff252629 };
    juce::Colour backgroundBottom { 0xff252629 };
    juce::Colour on { 0xffd63232 };
    juce::Colour normal { 0xffb3b6bd };
    juce::Colour disabled { 0xff51565f };
    juce::Colour highlight { 0xff0092ff };
};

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

/** The USB icon: steady highlight while connected, blinking grey/blue every 500 ms while a unit
    could be connected, steady grey otherwise. */
class MenuBarUsbButton : public MenuBarShapeButton,
                         private juce::Timer
{
public:
    ~MenuBarUsbButton() override;

    void setColours (const MainMenuColours&) override;
    void setConnected (bool);
    void setDevicesAvailable (bool);

    /** One blink step; the timer calls it every blinkIntervalMs. */
    void timerCallback() override;

    bool isBlinking() const noexcept { return isTimerRunning(); }
    int getBlinkTimerInterval() const noexcept { return getTimerInterval(); }

    bool connected = false;
    bool devicesAvailable = false;
    juce::Colour idleColour, highlightColour;
    bool blinkPhase = false;
    int blinkIntervalMs = 500;

private:
    void restartBlinkRule();
};

/** A button that draws a short text in Lato Bold. */
class MenuBarTextButton : public MenuBarButton
{
public:
    MenuBarTextButton();

    void resized() override;
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void setContentHeight (float height) override;
    int getContentWidthForHeight (float height) override;

    juce::Font font;
    juce::String text;
};

/** The menu bar's icons, single filled outlines with non-zero winding, in their own coordinates. */
namespace MenuBarIcons
{
juce::Path menu();
juce::Path undo();
juce::Path redo();
juce::Path previousSnapshot();
juce::Path nextSnapshot();
juce::Path usb();
}
