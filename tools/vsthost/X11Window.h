#pragma once

#include <string>
#include <vector>

namespace vsthost
{
/** A top-level X11 window for a plug-in editor, with a screenshot to PNG. */
class X11Window
{
public:
    X11Window (int width, int height, const std::string& title);
    ~X11Window();

    bool isOpen() const { return display != nullptr && window != 0; }
    unsigned long getWindowId() const { return window; }

    /** Handles pending X events of this window; false once the user closed it. */
    bool pumpEvents();

    void resize (int width, int height);
    /** Moves the window's top-left corner to this point of the screen. */
    void moveTo (int x, int y);
    /** Gives this window the keyboard focus, as a window manager does when the user clicks
        into it (there is no window manager). */
    void takeFocus();
    /** Puts the window above the other top-level windows (there is no window manager). */
    void raise();
    /** True while this window holds the X keyboard focus. */
    bool hasFocus() const;
    bool getSize (int& width, int& height) const;

    /** Real pointer input through the XTEST extension, as a person's mouse would give it.
        Coordinates are relative to this window's top-left corner; button 1 is the left button,
        3 the right. Each call is flushed to the server; the plug-in sees the events when its
        message thread next reads X events (the host's idle calls). False without XTEST. */
    bool hasPointerInput() const;
    bool movePointer (int x, int y);
    bool pressButton (int button = 1);
    bool releaseButton (int button = 1);
    bool click (int x, int y, int button = 1);

    /** A key pressed and released, named by its X keysym ("Return", "KP_Enter", "Tab",
        "space"), through XTEST like a keyboard: it goes where the X server sends keys (the
        window with the input focus, or the one under the pointer). */
    bool typeKey (const std::string& keysymName);

    /** A key held down until released ("Shift_L" while clicking), through XTEST. */
    bool pressKey (const std::string& keysymName);
    bool releaseKey (const std::string& keysymName);

    /** A key that reached this window, as a host's window gets the keys the plug-in's window
        leaves to it: its keysym's name ("space", "a", "Return") and whether it was pressed or
        released. Recorded by pumpEvents. */
    struct ReceivedKey
    {
        std::string keysym;
        bool pressed = false;
    };

    const std::vector<ReceivedKey>& keysReceived() const { return receivedKeys; }
    void clearReceivedKeys() { receivedKeys.clear(); }

    /** Saves the window's contents as an RGB PNG; withOverlappingWindows takes what the screen
        shows over the window instead, pop-up windows of the plug-in included. */
    bool saveScreenshot (const std::string& path, std::string& error, bool withOverlappingWindows = false) const;

    /** Saves what the screen shows in this rectangle (in screen coordinates) as an RGB PNG. */
    struct ScreenRect
    {
        int x = 0, y = 0, width = 0, height = 0;
    };

    bool saveScreenRegion (const std::string& path, std::string& error, ScreenRect region) const;

    /** True while a top-level window with this title is mapped on the screen (a plug-in's
        own dialog window, for example). */
    bool showsTopLevelWindow (const std::string& title) const;

    /** Where the mapped top-level windows with this title lie on the screen, lowest first. */
    std::vector<ScreenRect> topLevelWindows (const std::string& title) const;

    /** The title of the top-level window that holds the X keyboard focus (itself or one of its
        descendants); empty while the focus is on no such window. */
    std::string focusedTopLevelTitle() const;

    /** Where that window lies on the screen; all zero while the focus is on no such window. */
    ScreenRect focusedTopLevelBounds() const;

private:
    unsigned long focusedTopLevel() const;
    bool fakeKey (const std::string& keysymName, bool pressed);

    void* display = nullptr;
    unsigned long window = 0;
    unsigned long deleteAtom = 0;
    std::vector<ReceivedKey> receivedKeys;
};
}
