// kr-vsthost: opens a VST 2 plug-in's editor in an X11 window, as a DAW would.
//
//   kr-vsthost PLUGIN.so [--seconds N] [--screenshot FILE.png] [--sim-units N]
//   kr-vsthost PLUGIN.so --close-and-exit window|windows|busy
//
// Without --seconds it runs until the window is closed. The screenshot is taken half a second
// before the end (after at least one second). --sim-units keeps only the first N units of the
// simulated-units build attached (it needs that build's hooks).
//
// --close-and-exit is a host that closes its instances on a worker thread, which its GUI thread
// joins, and then returns from main at once: "window" with the instance's window left open,
// "windows" with two instances and both windows left open, "busy" with no window while the GUI
// thread is inside the plug-in, creating another instance (that one is closed before the
// return).

#include "VstHost.h"
#include "X11Window.h"

#include <dlfcn.h>

#include <chrono>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

namespace
{
constexpr int joinTimeoutMs = 60000;

int closeOnAWorkerAndExit (const vsthost::Library& library, const std::string& mode)
{
    if (mode == "busy")
    {
        vsthost::Plugin first (library);

        vsthost::Plugin::whileNextIsCreated ([&] {
            vsthost::Worker worker ([&] { first.closeLeavingEditorOpen(); });

            if (! worker.joinWithin (joinTimeoutMs))
                std::fprintf (stderr, "effClose waited for the thread creating an instance\n");
        });

        const vsthost::Plugin second (library);
        return first.isLoaded() || ! second.isLoaded() ? 1 : 0;
    }

    const int count = mode == "window" ? 1 : mode == "windows" ? 2 : 0;

    if (count == 0)
    {
        std::fprintf (stderr, "--close-and-exit: unknown mode %s\n", mode.c_str());
        return 2;
    }

    std::vector<std::unique_ptr<vsthost::Plugin>> plugins;
    std::vector<std::unique_ptr<vsthost::X11Window>> windows;

    for (int i = 0; i < count; ++i)
    {
        plugins.push_back (std::make_unique<vsthost::Plugin> (library));
        windows.push_back (std::make_unique<vsthost::X11Window> (752, 645, "closed on a worker"));

        if (! plugins.back()->isLoaded() || ! windows.back()->isOpen() || ! plugins.back()->openEditor (windows.back()->getWindowId()))
        {
            std::fprintf (stderr, "no instance with its window (set DISPLAY, or run under xvfb-run)\n");
            return 1;
        }
    }

    // The GUI thread idles the windows for a moment, as a DAW does.
    for (int round = 0; round < 20; ++round)
    {
        for (size_t i = 0; i < plugins.size(); ++i)
        {
            plugins[i]->idle();
            windows[i]->pumpEvents();
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    vsthost::Worker worker ([&] {
        for (auto& plugin : plugins)
            plugin->closeLeavingEditorOpen();
    });

    if (! worker.joinWithin (joinTimeoutMs))
    {
        std::fprintf (stderr, "effClose waited for the GUI thread\n");
        return 1;
    }

    return 0;
}
}

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s PLUGIN.so [--seconds N] [--screenshot FILE.png] [--sim-units N]\n"
                              "       %s PLUGIN.so --close-and-exit window|windows|busy\n", argv[0], argv[0]);
        return 2;
    }

    const std::string path = argv[1];
    double seconds = -1.0;
    std::string screenshot;
    int simUnits = -1;
    std::string closeMode;

    for (int i = 2; i < argc; ++i)
    {
        const std::string arg = argv[i];

        if (arg == "--seconds" && i + 1 < argc)
            seconds = std::atof (argv[++i]);
        else if (arg == "--screenshot" && i + 1 < argc)
            screenshot = argv[++i];
        else if (arg == "--sim-units" && i + 1 < argc)
            simUnits = std::atoi (argv[++i]);
        else if (arg == "--close-and-exit" && i + 1 < argc)
            closeMode = argv[++i];
        else
        {
            std::fprintf (stderr, "unknown argument: %s\n", arg.c_str());
            return 2;
        }
    }

    vsthost::Library library (path);

    if (library.getEntryPoint() == nullptr)
    {
        std::fprintf (stderr, "cannot load %s: %s\n", path.c_str(), library.getError().c_str());
        return 1;
    }

    if (simUnits >= 0)
    {
        // Before the plug-in is created: its unit manager starts with the units attached now.
        auto* handle = dlopen (path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        auto* count = handle != nullptr ? reinterpret_cast<int (*)()> (dlsym (handle, "kr_sim_unit_count")) : nullptr;
        auto* attach = handle != nullptr ? reinterpret_cast<void (*) (int, int)> (dlsym (handle, "kr_sim_set_attached")) : nullptr;

        if (count == nullptr || attach == nullptr)
        {
            std::fprintf (stderr, "--sim-units: %s is not the simulated-units build\n", path.c_str());
            return 2;
        }

        for (int u = 0; u < count(); ++u)
            attach (u, u < simUnits ? 1 : 0);

        dlclose (handle);
    }

    if (! closeMode.empty())
        return closeOnAWorkerAndExit (library, closeMode);

    int exitCode = 0;
    {
        vsthost::Plugin plugin (library);

        if (! plugin.isLoaded())
        {
            std::fprintf (stderr, "the plug-in created no effect\n");
            return 1;
        }

        std::printf ("loaded \"%s\" by \"%s\"\n", plugin.getEffectName().c_str(), plugin.getVendorString().c_str());

        int width = 752, height = 645;
        plugin.getEditorRect (width, height);

        vsthost::X11Window window (width, height, plugin.getEffectName());

        if (! window.isOpen())
        {
            std::fprintf (stderr, "no X display (set DISPLAY, or run under xvfb-run)\n");
            return 1;
        }

        plugin.openEditor (window.getWindowId());

        const auto start = std::chrono::steady_clock::now();
        bool screenshotTaken = false;

        for (;;)
        {
            plugin.idle();

            if (! window.pumpEvents())
                break;

            const double elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

            const double screenshotAt = seconds >= 0.0 ? std::max (1.0, seconds - 0.5) : 1.0;

            if (! screenshot.empty() && ! screenshotTaken && elapsed > screenshotAt)
            {
                std::string error;

                if (window.saveScreenshot (screenshot, error))
                    std::printf ("screenshot written to %s\n", screenshot.c_str());
                else
                {
                    std::fprintf (stderr, "screenshot failed: %s\n", error.c_str());
                    exitCode = 1;
                }

                screenshotTaken = true;
            }

            if (seconds >= 0.0 && elapsed >= seconds && (screenshot.empty() || screenshotTaken))
                break;

            std::this_thread::sleep_for (std::chrono::milliseconds (15));
        }

        plugin.closeEditor();
    }

    return exitCode;
}
