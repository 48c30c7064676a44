/*
 * Wraps one top-level X11 window on its own display connection, which the constructor creates and
 * maps and the destructor closes; methods check the connection before touching Xlib, so a failed
 * open leaves an inert object whose calls return early. pumpEvents drains the event queue,
 * stopping at a close request and recording key events for keysReceived. Pointer and key input is
 * injected through XTEST, and most calls end with XSync so the server has acted before they
 * return. Screenshots read pixels with XGetImage from the window or the root and pass them to
 * writeImage for PNG encoding; the focus and title queries walk the window tree up to or down from
 * the root.
 */
#include "X11Window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <png.h>

#include <cstdio>
#include <vector>

namespace vsthost
{
namespace
{
    // Casts the opaque pointer kept in the header back to an Xlib Display without any check, so
    // callers test display for null first.
    Display* dpy (void* d) { return static_cast<Display*> (d); }

    // Like a DAW, the host survives a plug-in's X protocol errors instead of letting Xlib's
    // default handler end the process (JUCE asks for WM_STATE, which does not exist on a bare
    // X server without a window manager).
    int tolerateXError (Display*, XErrorEvent*) { return 0; }

    // Like a DAW, the host makes Xlib safe for threads before any display is opened: a plug-in
    // may call Xlib from threads of its own, and JUCE leaves
    // this call to the host when it runs inside one.
    const bool xlibThreadsReady = XInitThreads() != 0;
}

X11Window::X11Window (int width, int height, const std::string& title)
{
    // Installed before XOpenDisplay and for the whole process, so protocol errors on any
    // connection return 0 and are ignored.
    XSetErrorHandler (tolerateXError);
    auto* d = XOpenDisplay (nullptr);

    // Without a display, display and window stay null and 0, isOpen is false and later calls
    // return early.
    if (d == nullptr)
        return;

    display = d;
    const int screen = DefaultScreen (d);
    window = XCreateSimpleWindow (d, RootWindow (d, screen), 0, 0, (unsigned) width, (unsigned) height, 0,
                                  BlackPixel (d, screen), BlackPixel (d, screen));
    XStoreName (d, window, title.c_str());
    // Like a DAW's window, it takes the keys that reach it: its own, and those a plug-in's
    // window inside it leaves to it.
    XSelectInput (d, window, StructureNotifyMask | ExposureMask | KeyPressMask | KeyReleaseMask);

    // Registering WM_DELETE_WINDOW turns a close request into a ClientMessage carrying this atom,
    // which pumpEvents compares against deleteAtom.
    Atom wmDelete = XInternAtom (d, "WM_DELETE_WINDOW", False);
    XSetWMProtocols (d, window, &wmDelete, 1);
    deleteAtom = wmDelete;

    XMapWindow (d, window);
    // Waits until the server has created and mapped the window, so its id is usable as soon as the
    // constructor returns.
    XSync (d, False);
}

X11Window::~X11Window()
{
    if (display == nullptr)
        return;

    if (window != 0)
        XDestroyWindow (dpy (display), window);

    XCloseDisplay (dpy (display));
}

bool X11Window::pumpEvents()
{
    if (! isOpen())
        return false;

    auto* d = dpy (display);

    // Handles only events already queued, so the loop never blocks waiting for new ones.
    while (XPending (d) > 0)
    {
        XEvent event;
        XNextEvent (d, &event);

        // A close request returns false at once; events queued after it stay for the next call.
        if (event.type == ClientMessage && (unsigned long) event.xclient.data.l[0] == deleteAtom)
            return false;

        if (event.type == KeyPress || event.type == KeyRelease)
        {
            // Index 0 takes the unshifted keysym, so Shift+a is recorded as "a"; a key without a
            // keysym name is stored as an empty string.
            const auto* name = XKeysymToString (XLookupKeysym (&event.xkey, 0));
            receivedKeys.push_back ({ name != nullptr ? name : "", event.type == KeyPress });
        }
    }

    return true;
}

void X11Window::resize (int width, int height)
{
    if (! isOpen())
        return;

    XResizeWindow (dpy (display), window, (unsigned) width, (unsigned) height);
    // Synced so getSize and screenshots see the new size right away.
    XSync (dpy (display), False);
}

void X11Window::moveTo (int x, int y)
{
    if (! isOpen())
        return;

    XMoveWindow (dpy (display), window, x, y);
    XSync (dpy (display), False);
}

void X11Window::takeFocus()
{
    if (! isOpen())
        return;

    // With RevertToParent, focus falls back to the parent if this window becomes unviewable.
    XSetInputFocus (dpy (display), window, RevertToParent, CurrentTime);
    XSync (dpy (display), False);
}

void X11Window::raise()
{
    if (display == nullptr)
        return;

    XRaiseWindow (dpy (display), window);
    XSync (dpy (display), False);
}

bool X11Window::hasFocus() const
{
    if (! isOpen())
        return false;

    Window focus = 0;
    int revertTo = 0;
    XGetInputFocus (dpy (display), &focus, &revertTo);
    // Compares only with this window itself, so focus held by a plug-in child window gives false.
    return focus == window;
}

bool X11Window::getSize (int& width, int& height) const
{
    if (! isOpen())
        return false;

    XWindowAttributes attributes;

    // A zero status means the query failed; width and height are then left untouched.
    if (XGetWindowAttributes (dpy (display), window, &attributes) == 0)
        return false;

    width = attributes.width;
    height = attributes.height;
    return true;
}

bool X11Window::hasPointerInput() const
{
    if (! isOpen())
        return false;

    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    // The extension is queried again on every call, so each input method costs this extra round
    // trip.
    return XTestQueryExtension (dpy (display), &eventBase, &errorBase, &major, &minor) != 0;
}

bool X11Window::movePointer (int x, int y)
{
    if (! hasPointerInput())
        return false;

    auto* d = dpy (display);
    int rootX = 0, rootY = 0;
    Window child = 0;

    // XTEST motion takes root coordinates: a window at (100, 50) and point (10, 20) give (110,
    // 70).
    if (XTranslateCoordinates (d, window, DefaultRootWindow (d), x, y, &rootX, &rootY, &child) == 0)
        return false;

    XTestFakeMotionEvent (d, DefaultScreen (d), rootX, rootY, CurrentTime);
    XSync (d, False);
    return true;
}

bool X11Window::pressButton (int button)
{
    if (! hasPointerInput())
        return false;

    XTestFakeButtonEvent (dpy (display), (unsigned) button, True, CurrentTime);
    XSync (dpy (display), False);
    return true;
}

bool X11Window::releaseButton (int button)
{
    if (! hasPointerInput())
        return false;

    XTestFakeButtonEvent (dpy (display), (unsigned) button, False, CurrentTime);
    XSync (dpy (display), False);
    return true;
}

bool X11Window::typeKey (const std::string& keysymName)
{
    // The release is sent only if the press succeeded.
    return pressKey (keysymName) && releaseKey (keysymName);
}

bool X11Window::pressKey (const std::string& keysymName)
{
    return fakeKey (keysymName, true);
}

bool X11Window::releaseKey (const std::string& keysymName)
{
    return fakeKey (keysymName, false);
}

bool X11Window::fakeKey (const std::string& keysymName, bool pressed)
{
    if (! hasPointerInput())
        return false;

    auto* d = dpy (display);
    // An unknown name gives NoSymbol, and a keysym on no key of the current mapping gives keycode
    // 0; both return false without sending an event.
    const auto keysym = XStringToKeysym (keysymName.c_str());
    const auto keycode = keysym != NoSymbol ? XKeysymToKeycode (d, keysym) : 0;

    if (keycode == 0)
        return false;

    XTestFakeKeyEvent (d, keycode, pressed ? True : False, CurrentTime);
    XSync (d, False);
    return true;
}

bool X11Window::click (int x, int y, int button)
{
    // Short-circuits: a failed move sends no button event, and a failed press sends no release.
    return movePointer (x, y) && pressButton (button) && releaseButton (button);
}

bool X11Window::showsTopLevelWindow (const std::string& title) const
{
    return ! topLevelWindows (title).empty();
}

unsigned long X11Window::focusedTopLevel() const
{
    if (display == nullptr)
        return 0;

    auto* d = dpy (display);
    Window focus = 0;
    int revertTo = 0;
    XGetInputFocus (d, &focus, &revertTo);

    // None means nothing has focus and PointerRoot means focus follows the pointer; neither names
    // a window.
    if (focus == None || focus == PointerRoot)
        return 0;

    const auto rootWindow = DefaultRootWindow (d);

    // Climbs parents until the root's child: focus on child C of window W under the root moves to
    // W, then stops since W's parent is the root. Focus on the root itself skips the loop and
    // yields 0.
    while (focus != rootWindow)
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;

        if (XQueryTree (d, focus, &root, &parent, &children, &count) == 0)
            return 0;

        // XQueryTree allocates the child list; it is freed even though only the parent is used.
        if (children != nullptr)
            XFree (children);

        if (parent == rootWindow)
            break;

        focus = parent;
    }

    return focus != rootWindow ? focus : 0;
}

std::string X11Window::focusedTopLevelTitle() const
{
    const auto focus = focusedTopLevel();
    std::string title;
    XTextProperty name {};

    if (focus != 0 && XGetWMName (dpy (display), focus, &name) != 0 && name.value != nullptr)
    {
        // Copies nitems bytes, so the title does not rely on a terminating null.
        title.assign (reinterpret_cast<const char*> (name.value), name.nitems);
        XFree (name.value);
    }

    return title;
}

X11Window::ScreenRect X11Window::focusedTopLevelBounds() const
{
    const auto focus = focusedTopLevel();
    XWindowAttributes attributes {};

    if (focus == 0 || XGetWindowAttributes (dpy (display), focus, &attributes) == 0)
        return {};

    // A top-level window's parent is the root, so x and y are screen coordinates.
    return { attributes.x, attributes.y, attributes.width, attributes.height };
}

namespace
{
/** Writes an image read from the X server as an RGB PNG, and frees it. */
bool writeImage (XImage* image, int width, int height, const std::string& path, std::string& error)
{
    if (image == nullptr)
    {
        error = "XGetImage failed";
        return false;
    }

    // Tightly packed RGB, three bytes per pixel, with a row stride of width * 3.
    std::vector<unsigned char> rgb ((size_t) width * (size_t) height * 3);

    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            const unsigned long pixel = XGetPixel (image, x, y);
            auto* out = &rgb[((size_t) y * (size_t) width + (size_t) x) * 3];
            // Fixed shifts: with masks 0xff0000, 0x00ff00 and 0x0000ff, pixel 0x336699 gives bytes
            // 0x33, 0x66 and 0x99.
            out[0] = (unsigned char) ((pixel & image->red_mask) >> 16);
            out[1] = (unsigned char) ((pixel & image->green_mask) >> 8);
            out[2] = (unsigned char) (pixel & image->blue_mask);
        }
    }

    // Freed right after conversion, so the file and PNG error paths below need not free it.
    XDestroyImage (image);

    FILE* file = std::fopen (path.c_str(), "wb");

    if (file == nullptr)
    {
        error = "cannot write " + path;
        return false;
    }

    png_structp png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct (png);

    // libpng reports errors by longjmp back here, where setjmp then returns nonzero and takes the
    // same cleanup path.
    if (png == nullptr || info == nullptr || setjmp (png_jmpbuf (png)))
    {
        png_destroy_write_struct (&png, &info);
        std::fclose (file);
        error = "PNG encoding failed";
        return false;
    }

    png_init_io (png, file);
    png_set_IHDR (png, info, (png_uint_32) width, (png_uint_32) height, 8, PNG_COLOR_TYPE_RGB,
                  PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info (png, info);

    for (int y = 0; y < height; ++y)
        png_write_row (png, &rgb[(size_t) y * (size_t) width * 3]);

    png_write_end (png, nullptr);
    png_destroy_write_struct (&png, &info);
    std::fclose (file);
    return true;
}
}

bool X11Window::saveScreenshot (const std::string& path, std::string& error, bool withOverlappingWindows) const
{
    int width = 0, height = 0;

    // getSize fails when the window is not open, so display is non-null below.
    if (! getSize (width, height) || width <= 0 || height <= 0)
    {
        error = "window has no size";
        return false;
    }

    auto* d = dpy (display);
    // Waits until this connection's pending requests are processed before pixels are read.
    XSync (d, False);
    XImage* image = nullptr;

    if (withOverlappingWindows)
    {
        // The screen over this window's rectangle: pop-up windows of their own show too.
        int rootX = 0, rootY = 0;
        Window child = 0;
        const auto root = DefaultRootWindow (d);

        // If translation fails, image stays null and writeImage reports the failure.
        if (XTranslateCoordinates (d, window, root, 0, 0, &rootX, &rootY, &child) != 0)
            image = XGetImage (d, root, rootX, rootY, (unsigned) width, (unsigned) height, AllPlanes, ZPixmap);
    }
    else
    {
        image = XGetImage (d, window, 0, 0, (unsigned) width, (unsigned) height, AllPlanes, ZPixmap);
    }

    return writeImage (image, width, height, path, error);
}

bool X11Window::saveScreenRegion (const std::string& path, std::string& error, ScreenRect region) const
{
    if (display == nullptr || region.width <= 0 || region.height <= 0)
    {
        error = "nothing to take";
        return false;
    }

    auto* d = dpy (display);
    XSync (d, False);
    // A rectangle reaching past the root makes XGetImage fail; the handler ignores the X error and
    // writeImage reports the null image.
    auto* image = XGetImage (d, DefaultRootWindow (d), region.x, region.y, (unsigned) region.width, (unsigned) region.height,
                             AllPlanes, ZPixmap);
    return writeImage (image, region.width, region.height, path, error);
}

std::vector<X11Window::ScreenRect> X11Window::topLevelWindows (const std::string& title) const
{
    std::vector<ScreenRect> found;

    if (display == nullptr)
        return found;

    auto* d = dpy (display);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;

    // XQueryTree lists the root's direct children bottom first in stacking order, which gives the
    // lowest-first result.
    if (XQueryTree (d, DefaultRootWindow (d), &root, &parent, &children, &count) == 0)
        return found;

    for (unsigned int i = 0; i < count; ++i)
    {
        XWindowAttributes attributes {};
        XTextProperty name {};

        // Unmapped windows and windows whose attributes cannot be read are skipped; so are windows
        // without a name.
        if (XGetWindowAttributes (d, children[i], &attributes) == 0 || attributes.map_state != IsViewable)
            continue;

        if (XGetWMName (d, children[i], &name) != 0 && name.value != nullptr)
        {
            // Requires the whole title to match exactly.
            if (std::string (reinterpret_cast<const char*> (name.value), name.nitems) == title)
                found.push_back ({ attributes.x, attributes.y, attributes.width, attributes.height });

            XFree (name.value);
        }
    }

    if (children != nullptr)
        XFree (children);

    return found;
}
}
