// The open window's CPU use while meters arrive: the simulated-units build in the test host,
// one unit sending a meter frame every 30 ms with moving readings, the host idling the window at
// 60 Hz, as a DAW does. Prints, for each meter view, the process's CPU time over wall time (all
// its threads: the host's idle, which is the plug-in's message thread, and the HID thread) with
// meter frames and, as the floor, without them (main frames still arrive and the host still
// idles), and what the frames cost: the difference. Target: under 2 % of a core for that cost.
// The host's GUI thread is also counted on its own.
// Floor and frames alternate in short rounds, so that a change of the machine's load between
// them weighs on both alike. The X server is another process and is not counted.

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

/** CPU seconds of the whole process (RUSAGE_SELF) or of the calling thread (RUSAGE_THREAD). */
double cpuSeconds (int who)
{
    rusage usage {};
    getrusage (who, &usage);
    return (double) usage.ru_utime.tv_sec + (double) usage.ru_utime.tv_usec * 1.0e-6
        + (double) usage.ru_stime.tv_sec + (double) usage.ru_stime.tv_usec * 1.0e-6;
}

/** "METERS VIEW" in a chunk: the NA_PARAM named "METERS VIEW", its VALUE an int. */
bool withMetersView (std::vector<unsigned char>& chunk, int view)
{
    const auto find = [&chunk] (const char* text, size_t from) {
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

/** range(0): the meter view. */
void OpenWindowCpuWhileMetersArrive (benchmark::State& state)
{
    const int view = (int) state.range (0);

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
    setPeriods (0, 100, 30);
    setMoving (0, 1);

    vsthost::Plugin plugin (library());
    vsthost::X11Window window (752, 645, "KR Olvex");

    const auto idleFor = [&] (int ms) {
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

    // Percent of a core over one stretch of host idling, meter frames on or off: the whole
    // process, and the host's GUI thread alone (the plug-in's message thread while the window is
    // open: deliveries, painting, X). The rest is JUCE's timer thread and the HID thread, which
    // here also makes the simulated unit's frames.
    struct Share
    {
        double process, guiThread;
    };

    const auto measure = [&] (bool meters) {
        setPeriods (0, 100, meters ? 30 : 0);
        idleFor (300);

        const double processBefore = cpuSeconds (RUSAGE_SELF), guiBefore = cpuSeconds (RUSAGE_THREAD);
        const auto wallBefore = Clock::now();
        idleFor (2000);
        const double process = cpuSeconds (RUSAGE_SELF) - processBefore, gui = cpuSeconds (RUSAGE_THREAD) - guiBefore;
        const double wall = std::chrono::duration<double> (Clock::now() - wallBefore).count();
        return Share { 100.0 * process / wall, 100.0 * gui / wall };
    };

    for (auto _ : state)
    {
        constexpr int rounds = 3;
        Share floor {}, withFrames {};

        for (int round = 0; round < rounds; ++round)
        {
            const auto off = measure (false), on = measure (true);
            floor.process += off.process / rounds;
            floor.guiThread += off.guiThread / rounds;
            withFrames.process += on.process / rounds;
            withFrames.guiThread += on.guiThread / rounds;
        }

        state.counters["floor_percent"] = floor.process;
        state.counters["with_frames_percent"] = withFrames.process;
        state.counters["frames_cost_percent"] = withFrames.process - floor.process;
        state.counters["gui_thread_floor_percent"] = floor.guiThread;
        state.counters["gui_thread_with_frames_percent"] = withFrames.guiThread;
    }

    plugin.closeEditor();

    setPeriods (0, 0, 0);
    setAttached (1, 1);
    dlclose (handle);
}
}

BENCHMARK (OpenWindowCpuWhileMetersArrive)->ArgName ("view")->DenseRange (0, 2)->Iterations (1)->Unit (benchmark::kSecond);

BENCHMARK_MAIN();
