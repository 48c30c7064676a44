#include "KrHostKeys.h"

#include <algorithm>
#include <vector>

namespace
{
using juce::X11Symbols;

std::vector<KrHostKeys*>& liveWindows()
{
    static std::vector<KrHostKeys*> list;
    return list;
}

/** The window whose own window or pop-up took the last press that one of them heard, until a
    press in another window's: a pop-up that press opens, which nobody reports, is its own. */
KrHostKeys*& lastPressed()
{
    static KrHostKeys* k = nullptr;
    return k;
}

/** A window of its own that the framework makes temporary: a menu, a combo box's list, a
    sub-menu. */
bool isPopUp (juce::Component& c)
{
    auto* peer = c.getPeer();
    return c.isOnDesktop() && peer != nullptr && (peer->getStyleFlags() & juce::ComponentPeer::windowIsTemporary) != 0;
}

::Display* xDisplay()
{
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    return system != nullptr ? system->getDisplay() : nullptr;
}

::Window windowOf (juce::Component& c)
{
    auto* peer = c.getPeer();
    return peer != nullptr ? (::Window) peer->getNativeHandle() : 0;
}

/** The window's ancestors below the root, nearest first; none for a top-level window. */
std::vector<::Window> ancestorsOf (::Display* d, ::Window w)
{
    std::vector<::Window> result;
    auto* x = X11Symbols::getInstance();

    while (result.size() < 64)
    {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;

        if (x->xQueryTree (d, w, &root, &parent, &children, &count) == 0)
            break;

        if (children != nullptr)
            x->xFree (children);

        if (parent == 0 || parent == root)
            break;

        result.push_back (parent);
        w = parent;
    }

    return result;
}

bool hasProperty (::Display* d, ::Window w, Atom property)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    auto* x = X11Symbols::getInstance();

    const bool found = x->xGetWindowProperty (d, w, property, 0, 0, False, AnyPropertyType, &type, &format, &count, &left, &data) == Success
                    && type != None;

    if (data != nullptr)
        x->xFree (data);

    return found;
}

/** The host's top-level window that holds w: the client window a window manager gives the
    focus to when the user clicks into the host (the one with WM_STATE), or without a window
    manager the ancestor right below the root. 0 when w is a window of its own. */
::Window hostWindowOf (::Display* d, ::Window w)
{
    const auto ancestors = ancestorsOf (d, w);

    if (ancestors.empty())
        return 0;

    if (const auto wmState = X11Symbols::getInstance()->xInternAtom (d, "WM_STATE", True); wmState != None)
        for (auto a : ancestors)
            if (hasProperty (d, a, wmState))
                return a;

    return ancestors.back();
}

::Window inputFocus (::Display* d)
{
    ::Window focus = 0;
    int revertTo = 0;
    X11Symbols::getInstance()->xGetInputFocus (d, &focus, &revertTo);
    return focus;
}

bool isRealWindow (::Window w) { return w != None && w != (::Window) PointerRoot; }

/** The focus goes to the host's top-level window that holds w, if it is on the screen. */
void focusHostWindow (::Display* d, ::Window w)
{
    const auto host = hostWindowOf (d, w);
    XWindowAttributes attributes {};
    auto* x = X11Symbols::getInstance();

    if (host != 0 && x->xGetWindowAttributes (d, host, &attributes) != 0 && attributes.map_state == IsViewable)
    {
        x->xSetInputFocus (d, host, RevertToParent, CurrentTime);
        x->xFlush (d);
    }
}

/** The process's window of its own (a menu, box or dialog) that is X window w, or nullptr. */
juce::Component* windowOfOurOwn (::Window w)
{
    for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
        if (auto* peer = juce::ComponentPeer::getPeer (i); (::Window) peer->getNativeHandle() == w)
            return &peer->getComponent();

    return nullptr;
}

/** A click made JUCE's window take the focus: it goes back to the host's window, where the
    keys nothing in the plug-in's window uses are the host's. */
void giveFocusBack (::Display* d, ::Window w)
{
    const auto focus = inputFocus (d);

    if (! isRealWindow (focus))
        return;

    if (focus != w)
    {
        const auto above = ancestorsOf (d, focus);

        if (std::find (above.begin(), above.end(), w) == above.end())
            return;   // not ours: left alone
    }

    focusHostWindow (d, w);
}

/** Whether JUCE's window selects the keys: while it does, the keys typed over it (or while it
    has the focus) are its own and end there; while it does not, X hands them to the windows
    around it, the host's. The other events it selects stay as JUCE chose them. */
void selectKeys (::Display* d, ::Window w, bool select)
{
    XWindowAttributes attributes {};
    auto* x = X11Symbols::getInstance();

    if (x->xGetWindowAttributes (d, w, &attributes) == 0)
        return;

    const long keys = KeyPressMask | KeyReleaseMask;
    x->xSelectInput (d, w, select ? (attributes.your_event_mask | keys) : (attributes.your_event_mask & ~keys));
    x->xFlush (d);
}

}

KrHostKeys::KrHostKeys (juce::Component& w) : window (w)
{
    liveWindows().push_back (this);
    window.addMouseListener (this, true);
}

KrHostKeys::~KrHostKeys()
{
    window.removeMouseListener (this);

    for (auto& p : modalsHeard)
        if (auto* c = p.getComponent())
            c->removeMouseListener (this);

    if (lastPressed() == this)
        lastPressed() = nullptr;

    auto& list = liveWindows();
    list.erase (std::remove (list.begin(), list.end(), this), list.end());
}

void KrHostKeys::opened (juce::Component& modal, juce::Component& windowComponent)
{
    for (auto* k : liveWindows())
        if (&k->window == &windowComponent || k->window.isParentOf (&windowComponent))
            k->own (modal);
}

void KrHostKeys::own (juce::Component& modal)
{
    if (owns (modal))
        return;

    ownModals.emplace_back (&modal);

    // A press in it is a press in this window's own: what that press opens is this window's.
    modalsHeard.erase (std::remove (modalsHeard.begin(), modalsHeard.end(), nullptr), modalsHeard.end());
    modalsHeard.emplace_back (&modal);
    modal.addMouseListener (this, true);
}

bool KrHostKeys::owns (const juce::Component& modal) const
{
    return std::any_of (ownModals.begin(), ownModals.end(), [&modal] (auto& m) { return m.getComponent() == &modal; });
}

/** Pop-ups nobody reported (a combo box's list, a sub-menu): one that is modal right above a
    window's own pop-up is that window's (a sub-menu of its menu, the list of a combo box in its
    menu);
    any other is the window's whose own took the last press (a list opened by a click whose
    release also closed the menu that held the combo box). The lowest first, so a chain follows
    its root. */
void KrHostKeys::claimPopUps()
{
    const auto ownerOf = [] (juce::Component* modal) -> KrHostKeys* {
        for (auto* k : liveWindows())
            if (modal != nullptr && k->owns (*modal))
                return k;

        return nullptr;
    };

    for (int i = juce::Component::getNumCurrentlyModalComponents(); --i >= 0;)
    {
        auto* popUp = juce::Component::getCurrentlyModalComponent (i);

        if (popUp == nullptr || ! isPopUp (*popUp) || ownerOf (popUp) != nullptr)
            continue;

        // Only a pop-up below holds it: a box below may be another window's, open beside it.
        auto* below = juce::Component::getCurrentlyModalComponent (i + 1);
        auto* owner = below != nullptr && isPopUp (*below) ? ownerOf (below) : nullptr;

        if (owner == nullptr)
            owner = lastPressed();

        if (owner != nullptr)
        {
            owner->own (*popUp);
            owner->popUpToFocus = popUp;
        }
    }
}

/** A menu, box or dialog this window opened is open (it takes its keys through whichever of
    the window and its own window has the focus), or a component of the window that takes keys
    has the focus. Another window's menu or box is no reason: keys typed into this window, or
    into the host's around it, would reach that menu or box unseen. */
bool KrHostKeys::wantsKeys()
{
    ownModals.erase (std::remove_if (ownModals.begin(), ownModals.end(),
                                     [] (auto& m) { return m == nullptr || ! m->isCurrentlyModal (false); }),
                     ownModals.end());

    if (! ownModals.empty())
        return true;

    for (int i = juce::Component::getNumCurrentlyModalComponents(); --i >= 0;)
        if (auto* modal = juce::Component::getCurrentlyModalComponent (i); modal != nullptr && window.isParentOf (modal))
            return true;

    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    return focused != nullptr && (focused == &window || window.isParentOf (focused)) && focused->getWantsKeyboardFocus();
}

/** A closed menu, box or dialog of this window leaves the focus on the root window (where X
    reverts it from a window of its own), which is no program's: the host then got keys only
    while the pointer lay over its window. It goes back to the host's window, as after a click.
    While the closed window still has the focus (it is unmapped a message later) this waits;
    the focus anywhere else (another program's, another window's) is left alone. */
void KrHostKeys::returnFocusAfterClosing()
{
    auto* d = xDisplay();
    const auto w = windowOf (window);

    if (d == nullptr || w == 0 || w != keysSetFor)
    {
        focusToReturn = false;
        return;
    }

    const auto focus = inputFocus (d);
    const auto above = isRealWindow (focus) ? ancestorsOf (d, focus) : std::vector<::Window>();

    if (isRealWindow (focus) && above.empty() && focus != X11Symbols::getInstance()->xDefaultRootWindow (d))
        if (auto* own = windowOfOurOwn (focus); own != nullptr && ! own->isCurrentlyModal (false))
            return;   // the closed one, still on the screen

    focusToReturn = false;

    if (focus == X11Symbols::getInstance()->xDefaultRootWindow (d) || focus == w
        || std::find (above.begin(), above.end(), w) != above.end())
        focusHostWindow (d, w);
}

void KrHostKeys::update()
{
    auto* d = xDisplay();
    const auto w = windowOf (window);

    if (d == nullptr || w == 0)
        return;

    const juce::XWindowSystemUtilities::ScopedXLock lock;

    if (w != keysSetFor)
    {
        keysSetFor = w;
        keysSelected = true;
        embedded = ! ancestorsOf (d, w).empty();
    }

    const bool wanted = wantsKeys();

    if (! embedded)
        return;

    if (wanted != keysSelected)
    {
        selectKeys (d, w, wanted);
        keysSelected = wanted;
        focusToReturn = ! wanted;
    }

    focusNewPopUp();

    if (! wanted && focusToReturn)
        returnFocusAfterClosing();
}

/** A pop-up found by itself takes its keys in its own window when no window of this one's has
    the focus: the host's window has it since the click that opened it (given back at once), or
    the root window, where the closed menu that held its combo box left it. */
void KrHostKeys::focusNewPopUp()
{
    auto* popUp = popUpToFocus.getComponent();
    auto* peer = popUp != nullptr ? popUp->getPeer() : nullptr;

    if (peer == nullptr || ! popUp->isCurrentlyModal (false))
    {
        popUpToFocus = nullptr;
        return;
    }

    auto* d = xDisplay();
    const auto focus = inputFocus (d);

    if (isRealWindow (focus))
    {
        auto chain = ancestorsOf (d, focus);
        chain.push_back (focus);

        const auto isOurs = [this] (::Window x) {
            if (x == windowOf (window))
                return true;

            for (auto& m : ownModals)
                if (m != nullptr && m->isCurrentlyModal (false) && windowOf (*m) == x)
                    return true;

            return false;
        };

        if (std::any_of (chain.begin(), chain.end(), isOurs))
        {
            popUpToFocus = nullptr;   // its keys reach it through the window that has the focus
            return;
        }

        // Another program's focus stays where it is.
        const auto host = hostWindowOf (d, windowOf (window));
        const auto root = X11Symbols::getInstance()->xDefaultRootWindow (d);

        if (focus != root && windowOfOurOwn (focus) == nullptr && std::find (chain.begin(), chain.end(), host) == chain.end())
        {
            popUpToFocus = nullptr;
            return;
        }
    }

    peer->grabFocus();

    if (peer->isFocused())
        popUpToFocus = nullptr;   // else it is not on the screen yet: the next round tries again
}

void KrHostKeys::mouseDown (const juce::MouseEvent&)
{
    lastPressed() = this;

    // JUCE has just taken the focus for this click; a menu or box the click opened keeps it.
    claimPopUps();
    update();

    if (auto* d = xDisplay(); d != nullptr && embedded && keysSetFor == windowOf (window) && ! wantsKeys())
    {
        focusToReturn = false;
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        giveFocusBack (d, keysSetFor);
    }
}

void KrHostKeys::afterIdle()
{
    if (! juce::MessageManager::existsAndIsCurrentThread())
        return;

    claimPopUps();

    for (auto* k : std::vector<KrHostKeys*> (liveWindows()))
        if (std::find (liveWindows().begin(), liveWindows().end(), k) != liveWindows().end())
            k->update();

    // Round trips to the server made outside the framework's own reading of events (these
    // here, and those of its timers) may have moved events into Xlib's queue, where nothing
    // wakes the framework for them: they are handed to it now rather than at the next event.
    if (auto* d = xDisplay())
    {
        int queued = 0;

        {
            const juce::XWindowSystemUtilities::ScopedXLock lock;
            queued = X11Symbols::getInstance()->xEventsQueued (d, QueuedAlready);
        }

        if (queued > 0)
            juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (X11Symbols::getInstance()->xConnectionNumber (d));
    }
}

bool KrHostKeys::isHostInFront (juce::Component& c)
{
    auto* d = xDisplay();
    const auto w = windowOf (c);

    if (d == nullptr || w == 0)
        return false;

    const juce::XWindowSystemUtilities::ScopedXLock lock;
    const auto focus = inputFocus (d);

    if (! isRealWindow (focus))
        return false;

    const auto ours = ancestorsOf (d, w);

    if (ours.empty())
        return false;

    const auto theirs = ancestorsOf (d, focus);

    if ((theirs.empty() ? focus : theirs.back()) == ours.back())
        return true;

    // A menu, box or dialog of this process, a window of its own, may have it too.
    for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
    {
        const auto peerWindow = (::Window) juce::ComponentPeer::getPeer (i)->getNativeHandle();

        if (peerWindow == focus || std::find (theirs.begin(), theirs.end(), peerWindow) != theirs.end())
            return true;
    }

    return false;
}
