#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A control of the window that only the left mouse button operates and that never takes the
    keyboard focus: a click leaves no control for Return, space or Tab to work unseen, and a
    right or middle press, drag or release does nothing (a subclass may let the right button
    through where it has a use). */
template <typename ComponentType>
class LeftButtonControl : public ComponentType
{
public:
    template <typename... Args>
    explicit LeftButtonControl (Args&&... args) : ComponentType (std::forward<Args> (args)...)
    {
        this->setWantsKeyboardFocus (false);
        this->setMouseClickGrabsKeyboardFocus (false);
    }

    void mouseDown (const juce::MouseEvent& e) override
    {
        // Further buttons pressed during a left press come as drags of that press.
        pressAccepted = acceptsPress (e.mods);

        if (pressAccepted)
            ComponentType::mouseDown (e);
    }

    void mouseDrag (const juce::MouseEvent& e) override
    {
        if (pressAccepted)
            ComponentType::mouseDrag (e);
    }

    void mouseUp (const juce::MouseEvent& e) override
    {
        if (std::exchange (pressAccepted, false))
            ComponentType::mouseUp (e);
    }

    void mouseDoubleClick (const juce::MouseEvent& e) override
    {
        if (acceptsPress (e.mods))
            ComponentType::mouseDoubleClick (e);
    }

    static bool isLeftButtonAlone (juce::ModifierKeys mods) noexcept
    {
        return mods.isLeftButtonDown() && ! mods.isRightButtonDown() && ! mods.isMiddleButtonDown();
    }

protected:
    virtual bool acceptsPress (juce::ModifierKeys mods) const { return isLeftButtonAlone (mods); }

private:
    bool pressAccepted = false;
};
