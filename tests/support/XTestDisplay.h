#pragma once

namespace krtest
{
/** Readies the X display for tests that open windows (views, pop-up menus), as a window manager
    and a DAW would: makes the atoms JUCE needs on every new window where no window manager made
    them, and lets the process survive X protocol errors instead of Xlib's default handler
    ending it. Called once at program start, before JUCE connects; calling it again does nothing. */
void prepareXDisplayForTests();
}
