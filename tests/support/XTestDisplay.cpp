#include "XTestDisplay.h"

#include <X11/Xlib.h>

#include <initializer_list>

namespace krtest
{
namespace
{
    // Pop-up menus are desktop windows of their own. On a bare X server (Xvfb, no window
    // manager) JUCE asks for the WM_STATE property of such a window, and the server answers
    // with an error. JUCE installs no handler outside a standalone app.
    int tolerateXError (Display*, XErrorEvent*) { return 0; }

    // A display without a window manager may not know the atoms JUCE sets on every new window,
    // and JUCE only looks them up. They are made once, as any X client may. The connection stays
    // open until the program ends: Xvfb forgets its atoms when its last client leaves.
    struct AtomsConnection
    {
        AtomsConnection() : display (XOpenDisplay (nullptr))
        {
            if (display != nullptr)
                for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                                    "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
                    XInternAtom (display, name, False);
        }

        ~AtomsConnection()
        {
            if (display != nullptr)
                XCloseDisplay (display);
        }

        ::Display* const display;
    };
}

void prepareXDisplayForTests()
{
    static const bool prepared = [] {
        XSetErrorHandler (tolerateXError);
        static const AtomsConnection connection;
        return connection.display != nullptr;
    }();

    (void) prepared;
}

// JUCE looks the atoms up once, when it first connects to the display: before any test runs.
static const bool preparedAtStart = (prepareXDisplayForTests(), true);
}
