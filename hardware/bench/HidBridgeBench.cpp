#include <benchmark/benchmark.h>
#include "hardware/HidBridge.h"
#include "hardware/tests/HidBridgeTestAccess.h"
#include "plugin/PluginInstance.h"
#include "plugin/tests/PluginInstanceTestAccess.h"

#include <chrono>

namespace
{
/** One instance with a bridge in normal running, played report by report on this thread as
    if it were the HID thread. The instance itself claims nothing meanwhile. */
struct LinkedBridge
{
    LinkedBridge()
    {
        PluginInstanceTestAccess::params (plugin).setNonAutomatableParamValue (nullptr, ParamData::shouldBeConnected, juce::var (false));
        bridge = std::make_unique<OlvexHidBridge> (PluginInstanceTestAccess::params (plugin), [] {});

        for (int i = 0; i < 64; ++i)
            frameA[(size_t) i] = frameB[(size_t) i] = (char) (i * 29 + 3);

        frameA[0] = frameB[0] = 0x00;

        // Frame B differs from A in every field the frame reader hands over.
        for (int b : { 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 40, 41, 43, 48 })
            frameB[(size_t) b] = (char) ~frameA[(size_t) b];

        receive (frameA.data());
        receive (frameA.data());
    }

    ~LinkedBridge()
    {
        bridge.reset();
    }

    int receive (char* in)
    {
        int outLength = -1;
        char* out = answer.data();
        HidBridgeTestAccess::hidDeviceReceiveCallback (*bridge, in, 64, out, outLength);
        return outLength;
    }

    /** Every automatable value pending, each a different value from the last one sent. */
    void markAllPending (int round)
    {
        for (int i = 0; i < ParamData::numAutomatableParams; ++i)
        {
            auto& link = HidBridgeTestAccess::getAutomatableLink (*bridge, i);
            link.valueToSend = link.hidFloatToInt ((round & 1) != 0 ? 0.25f : 0.75f);
            link.sendPending = true;
        }
    }

    OlvexPluginInstance plugin;
    std::unique_ptr<OlvexHidBridge> bridge;
    std::array<char, 64> frameA {}, frameB {}, answer {};
};

template <bool changedFrame>
void mainFrameToAnswer (benchmark::State& state)
{
    LinkedBridge linked;
    int round = 0;

    for (auto _ : state)
    {
        linked.markAllPending (++round);
        auto* in = changedFrame && (round & 1) != 0 ? linked.frameB.data() : linked.frameA.data();

        const auto start = std::chrono::steady_clock::now();
        const auto length = linked.receive (in);
        const auto end = std::chrono::steady_clock::now();

        if (length != 64)
            state.SkipWithError ("the frame was not answered");

        benchmark::DoNotOptimize (linked.answer.data());
        state.SetIterationTime (std::chrono::duration<double> (end - start).count());
    }

    state.SetLabel ("main frame in, answer out, 19 parameters pending");
}
}

// From a main frame's arrival in the bridge to its answer, on the thread that receives it. The
// answer should leave well within the unit's next USB interval: far under 100 microseconds.
BENCHMARK_TEMPLATE (mainFrameToAnswer, false)->Name ("bridgeAnswer/sameFrame")->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK_TEMPLATE (mainFrameToAnswer, true)->Name ("bridgeAnswer/everyFieldChanged")->UseManualTime()->Unit (benchmark::kMicrosecond);
