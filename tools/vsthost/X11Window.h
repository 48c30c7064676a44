#pragma once

#include <string>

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
    bool getSize (int& width, int& height) const;

    /** Saves the window's contents as an RGB PNG. */
    bool saveScreenshot (const std::string& path, std::string& error) const;

private:
    void* display = nullptr;
    unsigned long window = 0;
    unsigned long deleteAtom = 0;
};
}
