#include "SyntheticMouse.h"

#include <X11/Xlib.h>

namespace krtest
{
void internWindowManagerAtoms()
{
    // A display without a window manager (Xvfb) may not know the atoms JUCE sets on every new
    // window, and JUCE only looks them up. A window manager or the test host's own window
    // would have made them; here they are made once, as any X client may. The connection
    // stays open until the program ends: Xvfb forgets its atoms when its last client leaves.
    struct Connection
    {
        Connection() : display (XOpenDisplay (nullptr))
        {
            if (display != nullptr)
                for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                                    "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
                    XInternAtom (display, name, False);
        }

        ~Connection()
        {
            if (display != nullptr)
                XCloseDisplay (display);
        }

        ::Display* const display;
    };

    static const Connection connection;
}

// JUCE looks the atoms up once, when it first connects to the display: before any test runs.
static const bool internedAtStart = (internWindowManagerAtoms(), true);
}
