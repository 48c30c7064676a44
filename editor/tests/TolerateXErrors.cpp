// Pop-up menus are desktop windows of their own. On a bare X server (Xvfb, no window manager)
// JUCE asks for the WM_STATE property of such a window, and the server answers with an error
// for the missing atom. Like a DAW, the test process survives X protocol errors instead of
// letting Xlib's default handler end it; JUCE installs no handler outside a standalone app.

#include <X11/Xlib.h>

namespace
{
    int tolerateXError (Display*, XErrorEvent*) { return 0; }

    const bool installed = []
    {
        XSetErrorHandler (tolerateXError);
        return true;
    }();
}
