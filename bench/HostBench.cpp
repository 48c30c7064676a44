// The plug-in as a host meets it: loading and opening the .so, and one processReplacing call
// beside a plain copy of the same block (the floor).

#include <benchmark/benchmark.h>
#include "VstHost.h"

#include <cstring>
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
}

BENCHMARK_MAIN();
