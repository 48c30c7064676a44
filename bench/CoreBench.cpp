// The plug-in core's own costs: an instance's life and one registry change. An audio block is
// measured where it means something: host_bench times processReplacing through the VST 2
// interface beside a plain copy of the same block (processBlock itself is an empty call).

#include <benchmark/benchmark.h>
#include "plugin/PluginInstance.h"

namespace
{
void instanceConstructionAndDestruction (benchmark::State& state)
{
    for (auto _ : state)
    {
        auto plugin = std::make_unique<OlvexPluginInstance>();
        benchmark::DoNotOptimize (plugin.get());
        plugin.reset();
    }
}
BENCHMARK (instanceConstructionAndDestruction)->Unit (benchmark::kMillisecond);

struct Listener : KrParamsManager::AutomatableParamListener
{
    using AutomatableParamListener::paramValueChanged;
    void paramValueChanged (int, float v) override { last = v; }
    float last = 0;
};

/** One registry change as a control makes it: the host parameter reports to the host, and
    four more listeners (views, link) hear it. */
void setParamValueNotification (benchmark::State& state)
{
    OlvexPluginInstance plugin;
    Listener views[4];
    auto& registry = plugin.getParamsManager();

    for (auto& v : views)
        registry.addParamListener (&v, 1, KrParamsManager::registerOnly);

    float value = 0.0f;

    for (auto _ : state)
    {
        value = value > 0.9f ? 0.0f : value + 0.01f;
        registry.setParamValue (&views[0], 1, value);
    }

    for (auto& v : views)
        registry.removeParamListener (&v, 1);
}
BENCHMARK (setParamValueNotification);
}
