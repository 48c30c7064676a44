// How long a move on the unit takes to reach the host's audioMasterAutomate, in the plug-in
// with simulated units loaded by the test host: from the unit's main frame being sent to the
// host callback. Once as most hosts get it (told from the message thread), once as Ardour gets
// it (told from inside processReplacing). The host's audio thread runs 512-sample blocks at
// 48 kHz, paced as a sound card paces them (10.7 ms). p50, p99 and the longest in milliseconds.

#include <benchmark/benchmark.h>
#include "VstHost.h"
#include "tests/e2e/SimHooks.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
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

/** The host's audio thread, one block per 512 samples at 48 kHz. */
struct PacedAudioThread
{
    explicit PacedAudioThread (vsthost::Plugin& p)
        : plugin (p), thread ([this] {
              std::vector<float> l (512), r (512);
              float* io[] = { l.data(), r.data() };
              auto next = Clock::now();

              while (! stop)
              {
                  plugin.processReplacing (io, io, 512);
                  next += std::chrono::microseconds (10667);
                  std::this_thread::sleep_until (next);
              }
          })
    {
    }

    ~PacedAudioThread()
    {
        stop = true;
        thread.join();
    }

    vsthost::Plugin& plugin;
    std::atomic<bool> stop { false };
    std::thread thread;
};

/** When the host heard each automate of OUTPUT LEVEL, by value. */
struct AutomateTimes
{
    void heard (const vsthost::HostEvent& e)
    {
        if (e.kind != vsthost::HostEvent::automate || e.index != 2)
            return;

        const std::lock_guard<std::mutex> g (lock);
        at = Clock::now();
        ++count;
        changed.notify_all();
    }

    int heardSoFar()
    {
        const std::lock_guard<std::mutex> g (lock);
        return count;
    }

    bool waitForMoreThan (int before, Clock::time_point& when)
    {
        std::unique_lock<std::mutex> g (lock);

        if (! changed.wait_for (g, std::chrono::seconds (5), [&] { return count > before; }))
            return false;

        when = at;
        return true;
    }

    std::mutex lock;
    std::condition_variable changed;
    Clock::time_point at;
    int count = 0;
};

void unitMoveToHostAutomate (benchmark::State& state, vsthost::Identity identity)
{
    if (! library().isOpen())
    {
        state.SkipWithError (library().getError().c_str());
        return;
    }

    simhooks::Hooks units (KR_PLUGIN_SO);

    if (! units.ok())
    {
        state.SkipWithError ("the simulated units' hooks are missing");
        return;
    }

    // One quiet unit, whose frames the benchmark sends itself.
    for (int u = 0; u < KR_SIM_NUM_UNITS; ++u)
    {
        units.resetUnit (u);
        units.setPeriods (u, 0, 0);
        units.setMoving (u, 0);
        units.setAttached (u, u == 0 ? 1 : 0);
    }

    AutomateTimes times;
    {
        vsthost::Plugin plugin (library(), identity);
        plugin.setEditHandler ([&times] (const vsthost::HostEvent& e) { times.heard (e); });

        // The probe reads the unit's number, then the plug-in claims it and links.
        const bool linked = simhooks::waitFor ([&] { return units.isOpen (0) == 1; }, 3000)
            && (units.sendMain (0), simhooks::waitFor ([&] { return units.isOpen (0) == 0; }, 3000))
            && simhooks::waitFor ([&] { return units.isOpen (0) == 1; }, 3000);

        if (! linked)
        {
            state.SkipWithError ("the unit was not linked");
            return;
        }

        for (int i = 0; i < 3; ++i)
        {
            units.sendMain (0);
            units.settle();
        }

        PacedAudioThread audio (plugin);
        std::array<unsigned char, 64> frame {};
        units.getMain (0, frame.data());
        std::vector<double> ms;
        int n = 0;

        for (auto _ : state)
        {
            // OUTPUT LEVEL turned on the unit, to a new value each time.
            frame[12] = (unsigned char) (n++ % 2 == 0 ? 100 : 150);
            units.setMain (0, frame.data());

            const auto before = times.heardSoFar();
            const auto sent = Clock::now();
            units.sendMain (0);
            Clock::time_point heardAt;

            if (! times.waitForMoreThan (before, heardAt))
            {
                state.SkipWithError ("the host never heard the move");
                break;
            }

            const auto took = std::chrono::duration<double> (heardAt - sent).count();
            state.SetIterationTime (took);
            ms.push_back (took * 1000.0);

            // The next move a little later, as a hand turns a knob.
            std::this_thread::sleep_for (std::chrono::milliseconds (15));
        }

        std::sort (ms.begin(), ms.end());
        const auto at = [&ms] (double q) { return ms.empty() ? 0.0 : ms[std::min (ms.size() - 1, (size_t) (q * (double) ms.size()))]; };
        state.counters["p50_ms"] = at (0.50);
        state.counters["p99_ms"] = at (0.99);
        state.counters["max_ms"] = ms.empty() ? 0.0 : ms.back();
    }

    for (int u = 0; u < KR_SIM_NUM_UNITS; ++u)
    {
        units.resetUnit (u);
        units.setMoving (u, 1);
        units.setAttached (u, 1);
    }
}
}

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RegisterBenchmark ("unitMoveToHostAutomate/messageThread", unitMoveToHostAutomate, vsthost::Identity {})
        ->UseManualTime()
        ->Unit (benchmark::kMillisecond)
        ->Iterations (200);
    benchmark::RegisterBenchmark ("unitMoveToHostAutomate/audioThreadInArdour", unitMoveToHostAutomate, vsthost::Identity::ardour())
        ->UseManualTime()
        ->Unit (benchmark::kMillisecond)
        ->Iterations (200);

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
