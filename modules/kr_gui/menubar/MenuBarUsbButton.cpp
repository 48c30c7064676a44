/*
 * Drives the USB icon's colour from two flags. Each setter ignores a value it already holds and
 * otherwise reruns restartBlinkRule. That rule picks one of three looks: a steady highlight when
 * connected, a timer-driven blink between idle and highlight when only devices are available, or a
 * steady idle colour otherwise.
 */
#include "MenuBarUsbButton.h"

MenuBarUsbButton::~MenuBarUsbButton()
{
    stopTimer();
}

void MenuBarUsbButton::setColours (const MainMenuColours& c)
{
    idleColour = c.normal;
    highlightColour = c.highlight;
    MenuBarShapeButton::setColours (c);
    // The base class's setColours runs first, then normalColour is set again from blinkPhase, so a
    // connected or mid-blink icon keeps its current look under new colours.
    normalColour = blinkPhase ? highlightColour : idleColour;
    repaint();
}

void MenuBarUsbButton::setConnected (bool b)
{
    if (b == connected)
        return;

    connected = b;
    restartBlinkRule();
}

void MenuBarUsbButton::setDevicesAvailable (bool b)
{
    if (b == devicesAvailable)
        return;

    devicesAvailable = b;
    restartBlinkRule();
}

void MenuBarUsbButton::restartBlinkRule()
{
    stopTimer();
    // blinkPhase mirrors connected, so setColours, which picks by blinkPhase, shows the highlight
    // for a connected icon and idle while not blinking.
    blinkPhase = connected;

    if (connected)
    {
        normalColour = highlightColour;
    }
    else
    {
        normalColour = idleColour;

        if (devicesAvailable)
            startTimer (juce::jmax (1, blinkIntervalMs));
    }

    repaint();
}

void MenuBarUsbButton::timerCallback()
{
    // Each tick alternates idle and highlight, starting with highlight because blinkPhase was
    // reset to false.
    blinkPhase = ! blinkPhase;
    normalColour = blinkPhase ? highlightColour : idleColour;
    repaint();
}
