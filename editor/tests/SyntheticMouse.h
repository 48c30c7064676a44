#pragma once

// Mouse input for views in tests: the view is put on the desktop and its window is given the
// events a pointer would give, so JUCE dispatches them as it does for a person's mouse
// (enter and exit, capture while a button is down, clicks).

#include <juce_gui_basics/juce_gui_basics.h>
#include "support/XTestDisplay.h"

namespace krtest
{
class SyntheticMouse
{
public:
    /** Puts the component on the desktop (its own window) for as long as this object lives. */
    explicit SyntheticMouse (juce::Component& topLevel) : top (topLevel)
    {
        prepareXDisplayForTests();
        top.setTopLeftPosition (40, 40);
        top.addToDesktop (0);
        top.setVisible (true);
    }

    /** Drives a component that is already on the desktop (a box the view opened). */
    static SyntheticMouse forWindow (juce::Component& window) { return SyntheticMouse (window, false); }

    ~SyntheticMouse()
    {
        if (owner && top.isOnDesktop())
            top.removeFromDesktop();
    }

    SyntheticMouse (SyntheticMouse&& other) noexcept : top (other.top), owner (other.owner), time (other.time)
    {
        other.owner = false;
    }

    /** Positions are relative to the top-level component. */
    void move (juce::Point<int> p) { send (p, buttons); }
    void press (juce::Point<int> p)
    {
        buttons = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        send (p, buttons);
    }
    void release (juce::Point<int> p)
    {
        buttons = {};
        send (p, buttons);
    }

    void click (juce::Point<int> p)
    {
        move (p);
        press (p);
        release (p);
    }

    /** Press at from, move to to in even steps, release there. */
    void drag (juce::Point<int> from, juce::Point<int> to, int steps = 10)
    {
        move (from);
        press (from);

        for (int i = 1; i <= steps; ++i)
            move (from + (to - from) * i / steps);

        release (to);
    }

    /** One notch of the wheel (upwards for a positive delta) at p. */
    void wheel (juce::Point<int> p, float deltaY)
    {
        if (auto* peer = top.getPeer())
        {
            juce::MouseWheelDetails details { 0.0f, deltaY, false, false, false };
            time += 50;
            peer->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, p.toFloat(), time, details);
        }
    }

    /** Where a child's centre lies in the top-level component. */
    juce::Point<int> centreOf (juce::Component& c) const
    {
        return top.getLocalPoint (&c, c.getLocalBounds().getCentre());
    }

private:
    SyntheticMouse (juce::Component& window, bool takeOwnership) : top (window), owner (takeOwnership) {}

    void send (juce::Point<int> p, juce::ModifierKeys mods)
    {
        auto* peer = top.getPeer();

        if (peer == nullptr)
            return;

        // Later events must carry later times, or JUCE takes them for repeats.
        time += 50;
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p.toFloat(), mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                time);
    }

    juce::Component& top;
    bool owner = true;
    juce::ModifierKeys buttons;
    juce::int64 time = juce::Time::currentTimeMillis();
};
}
