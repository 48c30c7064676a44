// The plug-in as a host meets it: loading and opening the .so beside a JUCE plug-in from Debian
// (the IEM ToolBox, package iem-plugin-suite-vst) measured the same way in the same run, closing
// both, one processReplacing call beside a plain copy of the same block (the floor), and how long
// effGetChunk and effSetChunk take on a host thread with the window open and closed (p50 and p99
// as counters).

#include <benchmark/benchmark.h>
#include "VstHost.h"
#include "X11Window.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr const char* peerPath = "/usr/lib/x86_64-linux-gnu/iem-plugin-suite/vst/libToolBox.so";

vsthost::Library& library()
{
    static vsthost::Library lib (KR_PLUGIN_SO);
    return lib;
}

double secondsBetween (Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double> (to - from).count();
}

/** One load and close outside the timing: the first dlopen of a plug-in also loads the
    libraries it links, which a host pays once per process. */
bool warmUp (const char* path)
{
    vsthost::Library lib (path);
    vsthost::Plugin plugin (lib);
    return plugin.isLoaded();
}

/** One plug-in's times, in milliseconds. */
struct Times
{
    std::string name;
    const char* path;
    std::vector<double> loadAndOpen, close;

    static double percentile (std::vector<double> v, double p)
    {
        if (v.empty())
            return 0.0;

        std::sort (v.begin(), v.end());
        return v[(size_t) std::min ((double) v.size() - 1.0, p * (double) v.size())];
    }
};

/** dlopen, VSTPluginMain and effOpen (with the sample rate, block size and resume a DAW sends
    next), up to the moment the host could use the effect; then effMainsChanged (0), effClose
    and dlclose, timed on their own. Returns false when the plug-in did not load. */
bool loadOpenAndClose (Times& t)
{
    const auto start = Clock::now();
    auto lib = std::make_unique<vsthost::Library> (t.path);
    auto plugin = std::make_unique<vsthost::Plugin> (*lib);
    const auto opened = Clock::now();

    if (! plugin->isLoaded())
        return false;

    plugin.reset();
    lib.reset();
    const auto closed = Clock::now();

    t.loadAndOpen.push_back (1000.0 * secondsBetween (start, opened));
    t.close.push_back (1000.0 * secondsBetween (opened, closed));
    return true;
}

std::vector<Times>& plugins()
{
    static std::vector<Times> list;
    return list;
}

/** Each iteration loads, opens and closes every plug-in of the list once, in turn, so that a
    machine whose load changes during the run weighs on all of them alike. The time shown is
    this plug-in's load and open (the first of the list); the counters give every plug-in's
    median and 90th percentile, and the ratio of the medians to the first. */
void loadAndOpenSideBySide (benchmark::State& state)
{
    auto& list = plugins();

    for (auto& t : list)
    {
        t.loadAndOpen.clear();
        t.close.clear();

        if (! warmUp (t.path))
        {
            state.SkipWithError ((t.name + " did not load").c_str());
            return;
        }
    }

    for (auto _ : state)
    {
        for (auto& t : list)
        {
            if (! loadOpenAndClose (t))
            {
                state.SkipWithError ((t.name + " did not load").c_str());
                return;
            }
        }

        state.SetIterationTime (list.front().loadAndOpen.back() / 1000.0);
    }

    const auto ours = Times::percentile (list.front().loadAndOpen, 0.5);

    for (auto& t : list)
    {
        state.counters[t.name + "_open_p50_ms"] = Times::percentile (t.loadAndOpen, 0.5);
        state.counters[t.name + "_open_p90_ms"] = Times::percentile (t.loadAndOpen, 0.9);
        state.counters[t.name + "_close_p50_ms"] = Times::percentile (t.close, 0.5);

        if (&t != &list.front() && ours > 0.0)
            state.counters[t.name + "_open_p50_to_ours"] = Times::percentile (t.loadAndOpen, 0.5) / ours;
    }
}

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

// Enough calls that p99 is more than the few slowest of the run.
BENCHMARK (getChunkWindowClosed)->Unit (benchmark::kMicrosecond)->Iterations (1000);
BENCHMARK (getChunkWindowOpen)->Unit (benchmark::kMicrosecond)->Iterations (1000);
BENCHMARK (setChunkWindowClosed)->Unit (benchmark::kMicrosecond)->Iterations (1000);
BENCHMARK (setChunkWindowOpen)->Unit (benchmark::kMicrosecond)->Iterations (1000);
}

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    plugins().push_back ({ "KrOlvex", KR_PLUGIN_SO, {}, {} });

    if (access (peerPath, R_OK) == 0)
        plugins().push_back ({ "IemToolBox", peerPath, {}, {} });
    else
        std::printf ("%s is not installed (Debian package iem-plugin-suite-vst): "
                     "load and open are measured for this plug-in alone\n",
                     peerPath);

    benchmark::RegisterBenchmark ("loadAndOpenSideBySide", loadAndOpenSideBySide)
        ->UseManualTime()
        ->Unit (benchmark::kMillisecond)
        ->Iterations (15);
    benchmark::RegisterBenchmark ("processReplacingStereo512", processReplacingStereo512);
    benchmark::RegisterBenchmark ("plainCopyStereo512", plainCopyStereo512);

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
