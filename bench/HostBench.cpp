// The plug-in as a host meets it: loading and opening the .so, one processReplacing call
// beside a plain copy of the same block (the floor), and how long effGetChunk and effSetChunk
// take on a host thread with the window open and closed (p50 and p99 as counters).

#include <benchmark/benchmark.h>
#include "VstHost.h"
#include "X11Window.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace
{
vsthost::Library& library()
{
    static vsthost::Library lib (KR_PLUGIN_SO);
    return lib;
}

void loadAndOpen (benchmark::State& state)
{
    for (auto _ : state)
    {
        vsthost::Library lib (KR_PLUGIN_SO);
        vsthost::Plugin plugin (lib);

        if (! plugin.isLoaded())
            state.SkipWithError ("plug-in did not load");
    }
}
BENCHMARK (loadAndOpen)->Unit (benchmark::kMillisecond)->Iterations (10);

void processReplacingStereo512 (benchmark::State& state)
{
    vsthost::Plugin plugin (library());
    std::vector<float> inL (512, 0.25f), inR (512, -0.25f), outL (512), outR (512);
    float* ins[] = { inL.data(), inR.data() };
    float* outs[] = { outL.data(), outR.data() };

    for (auto _ : state)
    {
        plugin.processReplacing (ins, outs, 512);
        benchmark::DoNotOptimize (outL.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK (processReplacingStereo512);

void plainCopyStereo512 (benchmark::State& state)
{
    std::vector<float> inL (512, 0.25f), inR (512, -0.25f), outL (512), outR (512);

    for (auto _ : state)
    {
        std::memcpy (outL.data(), inL.data(), 512 * sizeof (float));
        std::memcpy (outR.data(), inR.data(), 512 * sizeof (float));
        benchmark::DoNotOptimize (outL.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK (plainCopyStereo512);

/** The host's GUI thread with the plug-in's window open: it idles the editor every 20 ms, as
    a DAW's GUI loop does. */
class GuiThread
{
public:
    explicit GuiThread (vsthost::Plugin& p) : plugin (p), thread ([this] { run(); })
    {
        while (! ready)
            std::this_thread::yield();
    }

    ~GuiThread()
    {
        stop = true;
        thread.join();
    }

    bool isOpen() const { return opened; }

private:
    void run()
    {
        vsthost::X11Window window (752, 645, "bench");
        opened = window.isOpen() && plugin.openEditor (window.getWindowId());
        ready = true;

        while (opened && ! stop)
        {
            plugin.idle();
            window.pumpEvents();
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }

        if (opened)
            plugin.closeEditor();
    }

    vsthost::Plugin& plugin;
    std::atomic<bool> ready { false }, stop { false }, opened { false };
    std::thread thread;
};

/** Times each state call on this (host) thread; p50 and p99 in microseconds. */
template <typename Call>
void timeStateCalls (benchmark::State& state, bool windowOpen, Call&& call)
{
    if (windowOpen && std::getenv ("DISPLAY") == nullptr)
    {
        state.SkipWithError ("no X display");
        return;
    }

    vsthost::Plugin plugin (library());
    std::unique_ptr<GuiThread> gui;

    if (windowOpen)
    {
        gui = std::make_unique<GuiThread> (plugin);

        if (! gui->isOpen())
        {
            state.SkipWithError ("the window did not open");
            return;
        }
    }

    // A state with values of its own, as a project has.
    for (int i = 0; i < 18; ++i)
        plugin.setParameter (i, (float) (i + 3) / 25.0f);

    const auto chunk = plugin.getChunk();
    std::vector<double> us;

    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        call (plugin, chunk);
        us.push_back (std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - start).count());

        // One call every few milliseconds, as a host saving or restoring in the background.
        state.PauseTiming();
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
        state.ResumeTiming();
    }

    std::sort (us.begin(), us.end());
    const auto at = [&us] (double q) { return us.empty() ? 0.0 : us[std::min (us.size() - 1, (size_t) (q * (double) us.size()))]; };
    state.counters["p50_us"] = at (0.50);
    state.counters["p99_us"] = at (0.99);
    state.counters["max_us"] = us.empty() ? 0.0 : us.back();
}

void getChunkWindowClosed (benchmark::State& state)
{
    timeStateCalls (state, false, [] (vsthost::Plugin& p, const std::vector<unsigned char>&) { benchmark::DoNotOptimize (p.getChunk()); });
}

void getChunkWindowOpen (benchmark::State& state)
{
    timeStateCalls (state, true, [] (vsthost::Plugin& p, const std::vector<unsigned char>&) { benchmark::DoNotOptimize (p.getChunk()); });
}

void setChunkWindowClosed (benchmark::State& state)
{
    timeStateCalls (state, false, [] (vsthost::Plugin& p, const std::vector<unsigned char>& c) { p.setChunk (c); });
}

void setChunkWindowOpen (benchmark::State& state)
{
    timeStateCalls (state, true, [] (vsthost::Plugin& p, const std::vector<unsigned char>& c) { p.setChunk (c); });
}

BENCHMARK (getChunkWindowClosed)->Unit (benchmark::kMicrosecond)->Iterations (300);
BENCHMARK (getChunkWindowOpen)->Unit (benchmark::kMicrosecond)->Iterations (300);
BENCHMARK (setChunkWindowClosed)->Unit (benchmark::kMicrosecond)->Iterations (300);
BENCHMARK (setChunkWindowOpen)->Unit (benchmark::kMicrosecond)->Iterations (300);
}

BENCHMARK_MAIN();
