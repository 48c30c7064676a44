#pragma once

/** The part of KrWindowModal that does not depend on its base: which window a component belongs
    to, and what a modal component of one window lets through to the others. */
class KrWindowModalRules
{
public:
    virtual ~KrWindowModalRules();

    /** The window this menu, box or dialog belongs to (the top-level component of the window
        given to it), or nullptr without one or once it is gone. */
    juce::Component* getOwnerWindow() const;

    /** The window a component belongs to: a window's own menu, box or dialog (and what is in it)
        counts as that window; any other component counts as its top-level component, unless
        that is itself modal (the framework's own menus and boxes, whose window is unknown). */
    static juce::Component* windowOf (const juce::Component*);

protected:
    KrWindowModalRules (juce::Component& self, juce::Component* window);

    /** True for a target in another window that no modal component of that window blocks.
        A blocked target is noted: JUCE's input attempt follows at once, without the target. */
    bool letsThrough (const juce::Component* target);

    /** An input attempt on the noted target of another window raises that window's modal
        component; false for this window's own (JUCE's way then). */
    bool handleInputAttempt();

    /** After JUCE brought it forward: unless it asked, or the user clicked it or its window,
        the focus goes back to the window the user works in (focusedBefore's, else the one
        under the pointer). */
    void broughtToFrontBy (juce::Component* focusedBefore);

    /** Raises the component as its own choice (on opening, for a click into its window). */
    void raise (const std::function<void()>& raising);

private:
    juce::Component& self;
    juce::Component::SafePointer<juce::Component> window;
    juce::Component::SafePointer<juce::Component> blockedTarget;
    bool raisingOnPurpose = false;
};

/** A menu, box or dialog that blocks input to its own window only.

    JUCE's modal state is process-wide: while one component is modal, clicks and keys in every
    other window of the process are blocked, and a click there brings the modal component
    forward with the keyboard focus. Each plug-in window is a window of its own for the user,
    so this one lets events through to components of other windows, unless that window has a
    modal component of its own (then it is blocked, and an input attempt there raises that
    window's modal component, not this one). Events for its own window are blocked as JUCE
    does. When another window's menu, box or dialog closes, JUCE brings the process's front
    modal component forward with the focus: this one hands the focus back to the window the
    user was working in.

    Window is the window's top component (an editor), or nullptr when no window asked for it
    (then it blocks every window, as JUCE's own); the other arguments go to the base. Message
    thread only. */
template <typename Base>
class KrWindowModal : public Base, public KrWindowModalRules
{
public:
    template <typename... Args>
    explicit KrWindowModal (juce::Component* window, Args&&... args)
        : Base (std::forward<Args> (args)...), KrWindowModalRules (static_cast<juce::Component&> (*this), window)
    {
    }

    bool canModalEventBeSentToComponent (const juce::Component* target) override
    {
        return letsThrough (target) || Base::canModalEventBeSentToComponent (target);
    }

    void inputAttemptWhenModal() override
    {
        if (! handleInputAttempt())
            raise ([this] { Base::inputAttemptWhenModal(); });
    }

    void visibilityChanged() override
    {
        raise ([this] { Base::visibilityChanged(); });
    }

    void broughtToFront() override
    {
        const auto focusedBefore = juce::Component::getCurrentlyFocusedComponent();
        Base::broughtToFront();
        broughtToFrontBy (focusedBefore);
    }
};
