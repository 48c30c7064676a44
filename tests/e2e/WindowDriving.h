#pragma once

// Driving the plug-in's window in the test host as a person and a DAW would: real X pointer
// events, the host's idle calls in between, an audio thread that keeps processing, and
// screenshots read back for pixel checks.

#include <gtest/gtest.h>
#include "VstHost.h"
#include "X11Window.h"

#include <png.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace windowdriving
{
/** Calls idle (which runs the plug-in's message loop) and lets the X server's events in, until
    the condition holds or the time-out passes. Between rounds it waits on the host events, so
    an event that arrives ends the wait at once. */
inline bool idleUntil (vsthost::Plugin& plugin, vsthost::X11Window& window, const std::function<bool()>& done,
                       int timeoutMs = 5000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

    for (;;)
    {
        plugin.idle();
        window.pumpEvents();

        if (done())
            return true;

        if (std::chrono::steady_clock::now() > end)
            return false;

        const auto seen = plugin.events().size();
        plugin.waitForEvents ([seen] (const std::vector<vsthost::HostEvent>& e) { return e.size() != seen; }, 5);
    }
}

/** Idles until the recorded host events satisfy the condition. */
inline bool idleUntilEvents (vsthost::Plugin& plugin, vsthost::X11Window& window,
                             const std::function<bool (const std::vector<vsthost::HostEvent>&)>& done, int timeoutMs = 5000)
{
    return idleUntil (
        plugin, window, [&] { return done (plugin.events()); }, timeoutMs);
}

inline bool hasEvent (const std::vector<vsthost::HostEvent>& events, vsthost::HostEvent::Kind kind, int index)
{
    for (auto& e : events)
        if (e.kind == kind && e.index == index)
            return true;

    return false;
}

/** A DAW's audio thread: a block of 256 samples every few milliseconds while it lives. */
class AudioThread
{
public:
    explicit AudioThread (vsthost::Plugin& p) : plugin (p), thread ([this] { run(); }) {}

    ~AudioThread()
    {
        running = false;
        thread.join();
    }

    std::thread::id id() const { return thread.get_id(); }

    /** Whether the calling thread is inside a block of an AudioThread right now (the plug-in
        tells the host from there in some hosts). */
    static bool isInsideBlock() noexcept { return insideBlock; }

    /** Waits until n more blocks than so far have been processed: what the plug-in had to tell
        the host at the start of a block has been told. False after timeoutMs. */
    bool waitForBlocks (long n, int timeoutMs = 10000) const
    {
        const auto target = blocks.load() + n;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

        while (blocks.load() < target)
        {
            if (std::chrono::steady_clock::now() > end)
                return false;

            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        return true;
    }

private:
    void run()
    {
        std::vector<float> left (256), right (256);
        float* channels[] = { left.data(), right.data() };

        while (running)
        {
            insideBlock = true;
            plugin.processReplacing (channels, channels, 256);
            insideBlock = false;
            ++blocks;
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    }

    static inline thread_local bool insideBlock = false;

    vsthost::Plugin& plugin;
    std::atomic<bool> running { true };
    std::atomic<long> blocks { 0 };
    std::thread thread;
};

struct Rgb
{
    int r, g, b;
};

/** A screenshot read back: RGB rows, top to bottom. */
struct Picture
{
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;

    bool contains (int x, int y) const
    {
        return x >= 0 && y >= 0 && x < width && y < height
            && ((size_t) y * (size_t) width + (size_t) x) * 3 + 2 < rgb.size();
    }

    /** The one way to a pixel. A point outside the screenshot is the test's own mistake: it
        fails the test and reads as a colour no pixel has. */
    Rgb at (int x, int y) const
    {
        if (! contains (x, y))
        {
            ADD_FAILURE() << "pixel " << x << ", " << y << " lies outside the " << width << " x " << height << " screenshot";
            return { -1, -1, -1 };
        }

        const auto* p = &rgb[((size_t) y * (size_t) width + (size_t) x) * 3];
        return { p[0], p[1], p[2] };
    }

    /** The pixel is within tolerance of the colour; false outside the screenshot. */
    bool near (int x, int y, int r, int g, int b, int tolerance = 6) const
    {
        if (! contains (x, y))
            return false;

        const auto c = at (x, y);
        return std::abs (c.r - r) <= tolerance && std::abs (c.g - g) <= tolerance && std::abs (c.b - b) <= tolerance;
    }

    /** How many pixels of a region, as far as it lies inside the screenshot, satisfy the condition. */
    template <typename Condition>
    int count (int x0, int y0, int w, int h, Condition condition) const
    {
        int n = 0;
        for (int y = std::max (0, y0); y < y0 + h && y < height; ++y)
            for (int x = std::max (0, x0); x < x0 + w && x < width; ++x)
                n += condition (at (x, y)) ? 1 : 0;
        return n;
    }

    /** How many pixels of a region are near the colour. */
    int count (int x0, int y0, int w, int h, int r, int g, int b, int tolerance = 6) const
    {
        return count (x0, y0, w, h, [&] (Rgb c) {
            return std::abs (c.r - r) <= tolerance && std::abs (c.g - g) <= tolerance && std::abs (c.b - b) <= tolerance;
        });
    }

    /** The pixels of a region, row by row, for comparing two screenshots. */
    std::vector<unsigned char> region (int x0, int y0, int w, int h) const
    {
        std::vector<unsigned char> out;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
            {
                const auto c = at (x, y);
                out.insert (out.end(), { (unsigned char) c.r, (unsigned char) c.g, (unsigned char) c.b });
            }
        return out;
    }

    bool sameRegion (const Picture& other, int x0, int y0, int w, int h) const
    {
        return region (x0, y0, w, h) == other.region (x0, y0, w, h);
    }

    /** How many pixels of a region differ from another picture's. */
    int differences (const Picture& other, int x0, int y0, int w, int h) const
    {
        int n = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
            {
                const auto a = at (x, y), b = other.at (x, y);
                n += (a.r != b.r || a.g != b.g || a.b != b.b) ? 1 : 0;
            }
        return n;
    }
};

inline bool readPng (const std::string& path, Picture& picture)
{
    png_image image {};
    image.version = PNG_IMAGE_VERSION;

    if (! png_image_begin_read_from_file (&image, path.c_str()))
        return false;

    image.format = PNG_FORMAT_RGB;
    picture.width = (int) image.width;
    picture.height = (int) image.height;
    picture.rgb.resize (PNG_IMAGE_SIZE (image));
    return png_image_finish_read (&image, nullptr, picture.rgb.data(), 0, nullptr) != 0;
}

/** Where a display setting's int lies in a state chunk: its 4 bytes, little-endian, or
    chunk.size() when it is not there as an int. The settings are NA_PARAM children of JUCE's
    binary value tree: NAME (the setting's name), PARAM_ID, then VALUE, an int (a one-byte size
    of 5, type 1, then the 4 bytes). */
inline size_t settingIntOffset (const std::vector<unsigned char>& chunk, const char* name)
{
    const auto find = [&chunk] (const char* text, size_t from) {
        const auto length = std::strlen (text) + 1;   // with its terminating zero

        for (size_t i = from; i + length <= chunk.size(); ++i)
            if (std::memcmp (chunk.data() + i, text, length) == 0)
                return i + length;

        return chunk.size();
    };

    const auto at = find ("VALUE", find (name, 0));

    if (at + 7 > chunk.size() || chunk[at] != 1 || chunk[at + 1] != 5 || chunk[at + 2] != 1)
        return chunk.size();

    return at + 3;
}

inline std::string pathInWorkingFolder (const std::string& name)
{
    char buffer[4096];
    const std::string folder = getcwd (buffer, sizeof (buffer)) != nullptr ? buffer : ".";
    return folder + "/" + name;
}

/** Idles and takes screenshots until two in a row satisfy the condition; the last one is kept.
    The plug-in draws over its own X connection, so one screenshot can fall between two of its
    blits and show a change half drawn: a picture kept for a later comparison must be whole. */
inline bool idleUntilScreenShows (vsthost::Plugin& plugin, vsthost::X11Window& window, const std::string& path,
                                  Picture& shot, const std::function<bool (const Picture&)>& done, int timeoutMs = 5000)
{
    int inARow = 0;
    return idleUntil (
        plugin, window, [&] {
            std::string error;
            const bool shows = window.saveScreenshot (path, error) && readPng (path, shot) && done (shot);
            inARow = shows ? inARow + 1 : 0;
            return inARow >= 2;
        },
        timeoutMs);
}

/** A drag with the left button: press at from, move in steps to to, release there, with the
    host's idle between the steps as a DAW's GUI thread gives it. */
inline bool drag (vsthost::Plugin& plugin, vsthost::X11Window& window, int x0, int y0, int x1, int y1, int steps)
{
    if (! window.movePointer (x0, y0))
        return false;

    plugin.idle();

    if (! window.pressButton (1))
        return false;

    plugin.idle();

    for (int i = 1; i <= steps; ++i)
    {
        if (! window.movePointer (x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps))
            return false;

        plugin.idle();
    }

    const bool released = window.releaseButton (1);
    plugin.idle();
    return released;
}
}
