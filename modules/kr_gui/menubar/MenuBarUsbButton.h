#pragma once

#include "MenuBarShapeButton.h"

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
