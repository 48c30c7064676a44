#pragma once

/** Keys the plug-in's window does not use go to the host's window (X11).

    JUCE's window selects every key and takes the X input focus on each click, then drops the
    keys nothing in it uses: the host's own keys (space for its transport) never reached the
    host while the window had the focus or the pointer. A window embedded in a host's window
    therefore selects keys only while something of this process wants them (a menu, box or
    dialog it opened is open, a pop-up opened from it or from them such as a combo box's list
    included, or a component of the window that takes keys has the keyboard focus), so that X
    passes them on to the host's windows around it; and the focus a click took, or a closed
    menu, box or dialog left on the root window, is given back to the host's top-level window,
    unless something wants keys then. A window of its own (no host around it) keeps JUCE's
    ways. Message thread only. */
class KrHostKeys : private juce::MouseListener
{
public:
    explicit KrHostKeys (juce::Component& window);
    ~KrHostKeys() override;

    /** Brings every window's keys up to date with what is open now: the module's entry point
        calls it after each of the host's idle calls, once the framework has handled that
        call's events and messages (menus, boxes and dialogs open and close there). */
    static void afterIdle();

    /** The window that holds `windowComponent` opened this menu, box or dialog, a window of its
        own that has just entered its modal state: while it stays modal, that window's keys are
        its. Keys typed into the process's other windows go where the X server sends them.

        Pop-ups nobody reports (a combo box's list, a sub-menu) are found by themselves: a
        pop-up window (a temporary one of the desktop) that turns modal above one of a window's
        own, or after a press in the window or in one of its own, is that window's too, and
        gets the focus when no window of its owner has it. */
    static void opened (juce::Component& modal, juce::Component& windowComponent);

    /** True when the X keyboard focus lies in the host's top-level window that holds this
        component's window, or in a window of this process (a menu, box or dialog): the user
        works in the host. False for a window of its own. */
    static bool isHostInFront (juce::Component& c);

private:
    void mouseDown (const juce::MouseEvent&) override;
    void update();
    bool wantsKeys();
    void returnFocusAfterClosing();
    void own (juce::Component& modal);
    bool owns (const juce::Component& modal) const;
    static void claimPopUps();
    void focusNewPopUp();

    juce::Component& window;
    unsigned long keysSetFor = 0;   // the X window whose key selection was last set
    bool keysSelected = true;       // as JUCE creates its windows
    bool embedded = false;          // in a host's window (else a window of its own)
    bool focusToReturn = false;     // something of its own closed; the focus it had is not back yet
    std::vector<juce::Component::SafePointer<juce::Component>> ownModals;   // opened by this window
    std::vector<juce::Component::SafePointer<juce::Component>> modalsHeard; // own menus, boxes and dialogs whose presses this hears
    juce::Component::SafePointer<juce::Component> popUpToFocus;             // found by itself, not yet focused

    JUCE_DECLARE_NON_COPYABLE (KrHostKeys)
};
