// Saving and loading the state chunk, as the host does with every project save and open.

#include <benchmark/benchmark.h>
#include "plugin/PluginInstance.h"
#include "plugin/tests/PluginInstanceTestAccess.h"

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
void chunkSave (benchmark::State& state)
{
    OlvexPluginInstance plugin;
    juce::MemoryBlock block;

    for (auto _ : state)
    {
        plugin.getStateInformation (block);
        benchmark::DoNotOptimize (block.getData());
    }

    state.counters["bytes"] = (double) block.getSize();
}
BENCHMARK (chunkSave)->Unit (benchmark::kMicrosecond);

void chunkLoad (benchmark::State& state)
{
    OlvexPluginInstance source, plugin;
    PluginInstanceTestAccess::params (source).setParamValue (nullptr, 18, 3.0f / 31.0f);
    juce::MemoryBlock block;
    source.getStateInformation (block);

    for (auto _ : state)
    {
        plugin.setStateInformation (block.getData(), (int) block.getSize());

        // Not timed: the recall the change of snapshot posts, and the way back to snapshot 0.
        state.PauseTiming();
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
        PluginInstanceTestAccess::params (plugin).setParamValue (nullptr, 18, 0.0f);
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
        state.ResumeTiming();
    }
}
BENCHMARK (chunkLoad)->Unit (benchmark::kMicrosecond);
}
