// Cost of a snapshot recall and of one meter-history append, and proof that the append path
// allocates nothing.

#include <benchmark/benchmark.h>
#include "plugin/PluginInstance.h"
#include "plugin/tests/PluginInstanceTestAccess.h"

#include "support/AllocationCounter.h"

namespace
{
/** A view on every parameter, as the editor's controls are. */
struct View : KrParamsManager::AutomatableParamListener
{
    explicit View (KrParamsManager& r) : registry (r)
    {
        for (int i = 0; i < registry.getNumAutomatableParams(); ++i)
            registry.addParamListener (this, i, KrParamsManager::registerOnly);
    }

    ~View() override
    {
        for (int i = 0; i < registry.getNumAutomatableParams(); ++i)
            registry.removeParamListener (this, i);
    }

    using KrParamsManager::AutomatableParamListener::paramValueChanged;
    void paramValueChanged (int, float v) override { sum += v; }

    KrParamsManager& registry;
    float sum = 0.0f;
};

// 18 parameters with begin, set and end, then "COLORS ENABLE": every listener hears each,
// the host parameters and the undo history included.
void snapshotRecall (benchmark::State& state)
{
    OlvexPluginInstance plugin;
    auto& registry = PluginInstanceTestAccess::params (plugin);
    View view (registry);

    for (int n = 0; n < OlvexPreset::numSnapshots; ++n)
        for (int i = 0; i < ParamData::snapshots; ++i)
            registry.preset.snapshots[(size_t) n][(size_t) i] = (float) ((n + i) % 10) / 10.0f;

    int n = 0;

    for (auto _ : state)
    {
        registry.preset.currentSnapshot = n;
        registry.recallCurrentSnapshot();
        n = (n + 1) % OlvexPreset::numSnapshots;
    }

    benchmark::DoNotOptimize (view.sum);
}
BENCHMARK (snapshotRecall);

// One meter frame number: four readings appended to the four rings, then the registry's store
// and notification of the number.
void historyAppend (benchmark::State& state)
{
    OlvexPluginInstance plugin;
    auto& registry = PluginInstanceTestAccess::params (plugin);

    registry.setNonAutomatableParamValue (nullptr, ParamData::meterGrL, 3.0);
    registry.setNonAutomatableParamValue (nullptr, ParamData::meterClip, 0.5);
    registry.setNonAutomatableParamValue (nullptr, ParamData::meterRmsL, -20.0);
    registry.setNonAutomatableParamValue (nullptr, ParamData::meterPeakL, -6.0);

    const auto before = krtest::allocationsOnThisThread();
    int frame = 0;

    for (auto _ : state)
        registry.setNonAutomatableParamValue (nullptr, ParamData::meterFrameNo, juce::var ((frame++) & 15));

    const auto allocated = krtest::allocationsOnThisThread() - before;
    state.counters["allocations"] = (double) allocated;

    if (allocated != 0)
        state.SkipWithError ("the append path allocated memory");
}
BENCHMARK (historyAppend);

// The ring alone, without the registry around it.
void historyRingAppend (benchmark::State& state)
{
    HistoryRing ring;
    float v = 0.0f;
    const auto before = krtest::allocationsOnThisThread();

    for (auto _ : state)
        ring.append (v += 1.0f);

    state.counters["allocations"] = (double) (krtest::allocationsOnThisThread() - before);
}
BENCHMARK (historyRingAppend);

void historyCopy (benchmark::State& state)
{
    HistoryRing ring;
    for (int i = 0; i < 777; ++i)
        ring.append ((float) i);

    float out[HistoryRing::defaultCapacity];

    for (auto _ : state)
    {
        ring.copyNewest (out, HistoryRing::defaultCapacity);
        benchmark::DoNotOptimize (out[0]);
    }
}
BENCHMARK (historyCopy);
}
