// The open window's CPU use while meters arrive: the simulated-units build in the test host,
// one unit sending a meter frame every 30 ms with moving readings, the host idling the window at
// 60 Hz, as a DAW does. Prints the process's CPU time over wall time (all its threads: the
// host's idle, which is the plug-in's message thread, the HID thread, the OpenGL render thread)
// for each meter view, with meter frames and, as the floor, without them (main frames still
// arrive and the host still idles). Target: under 2 % of a core for what the frames cost (the
// figure with frames less the floor). The X server is another process and is not counted.

#include <benchmark/benchmark.h>
#include "VstHost.h"
#include "X11Window.h"
#include "hardware/sim/SimulatedUnitsHooks.h"

#include <dlfcn.h>
#include <sys/resource.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

vsthost::Library& library()
{
    static vsthost::Library lib (KR_PLUGIN_SO);
    return lib;
}

double processCpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_utime.tv_sec + (double) usage.ru_utime.tv_usec * 1.0e-6
         + (double) usage.ru_stime.tv_sec + (double) usage.ru_stime.tv_usec * 1.0e-6;
}

/** "METERS VIEW" in a chunk: the NA_PARAM named "METERS VIEW", its VALUE an int. */
bool withMetersView (std::vector<unsigned char>& chunk, int view)
{
    const auto find = [&chunk] (const char* text, size_t from)
    {
        const auto length = std::strlen (text) + 1;
        for (size_t i = from; i + length <= chunk.size(); ++i)
            if (std::memcmp (chunk.data() + i, text, length) == 0)
                return i + length;
        return chunk.size();
    };

    const auto at = find ("VALUE", find ("METERS VIEW", 0));

    if (at + 7 > chunk.size() || chunk[at] != 1 || chunk[at + 1] != 5 || chunk[at + 2] != 1)
        return false;

    for (int b = 0; b < 4; ++b)
        chunk[at + 3 + (size_t) b] = (unsigned char) ((unsigned) view >> (8 * b));

    return true;
}

template <typename F>
void findHook (void* handle, F*& f, const char* name)
{
    f = reinterpret_cast<F*> (dlsym (handle, name));
}

/** range(0): the meter view; range(1): 1 with a meter frame every 30 ms, 0 without. */
void OpenWindowCpuWhileMetersArrive (benchmark::State& state)
{
    const int view = (int) state.range (0);
    const bool meters = state.range (1) != 0;

    if (! library().isOpen())
    {
        state.SkipWithError (library().getError().c_str());
        return;
    }

    auto* handle = dlopen (KR_PLUGIN_SO, RTLD_NOW | RTLD_NOLOAD);

    decltype (&kr_sim_set_attached) setAttached = nullptr;
    decltype (&kr_sim_set_frame_periods) setPeriods = nullptr;
    decltype (&kr_sim_set_moving_readings) setMoving = nullptr;
    decltype (&kr_sim_is_open) isOpen = nullptr;
    findHook (handle, setAttached, "kr_sim_set_attached");
    findHook (handle, setPeriods, "kr_sim_set_frame_periods");
    findHook (handle, setMoving, "kr_sim_set_moving_readings");
    findHook (handle, isOpen, "kr_sim_is_open");

    if (setAttached == nullptr || setPeriods == nullptr || setMoving == nullptr || isOpen == nullptr)
    {
        state.SkipWithError ("not the simulated-units build");
        return;
    }

    setAttached (1, 0);
    setAttached (0, 1);
    setPeriods (0, 100, meters ? 30 : 0);
    setMoving (0, 1);

    vsthost::Plugin plugin (library());
    vsthost::X11Window window (752, 645, "KR Olvex");

    const auto idleFor = [&] (int ms)
    {
        const auto end = Clock::now() + std::chrono::milliseconds (ms);
        auto next = Clock::now();

        while (Clock::now() < end)
        {
            plugin.idle();

            window.pumpEvents();
            next += std::chrono::microseconds (16667);
            std::this_thread::sleep_until (next);
        }
    };

    {
        plugin.openEditor (window.getWindowId());
        auto chunk = plugin.getChunk();

        if (! withMetersView (chunk, view))
        {
            state.SkipWithError ("no METERS VIEW in the chunk");
            return;
        }

        plugin.setChunk (chunk);
    }

    // Linked and settled: the unit is open and the view has drawn its first frames.
    const auto linkDeadline = Clock::now() + std::chrono::seconds (5);
    while (isOpen (0) != 1 && Clock::now() < linkDeadline)
        idleFor (50);

    idleFor (1000);

    for (auto _ : state)
    {
        const double cpuBefore = processCpuSeconds();
        const auto wallBefore = Clock::now();
        idleFor (4000);
        const double cpu = processCpuSeconds() - cpuBefore;
        const double wall = std::chrono::duration<double> (Clock::now() - wallBefore).count();
        state.counters["cpu_percent_of_a_core"] = 100.0 * cpu / wall;
    }

    plugin.closeEditor();

    setPeriods (0, 0, 0);
    setAttached (1, 1);
    dlclose (handle);
}
}

BENCHMARK (OpenWindowCpuWhileMetersArrive)->ArgNames ({ "view", "meters" })->ArgsProduct ({ { 0, 1, 2 }, { 0, 1 } })
    ->Iterations (1)->Unit (benchmark::kSecond);

BENCHMARK_MAIN();
