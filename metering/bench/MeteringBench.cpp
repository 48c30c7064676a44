// Meter views per meter frame: the history graph's rebuild and paint at 100, 200 and 500
// points, and the K-meter view's update and repaint of what the frame changed. Painted by the
// software renderer, as in the window. Target: under 1 ms each.

#include <benchmark/benchmark.h>
#include "metering/HistoryGraph.h"
#include "metering/KMetering.h"
#include "editor/KorrinLookAndFeel.h"
#include "plugin/PluginInstance.h"
#include "plugin/tests/PluginInstanceTestAccess.h"

namespace
{
OlvexPluginInstance& instance()
{
    static OlvexPluginInstance plugin;
    return plugin;
}

juce::Image canvas (int w, int h)
{
    return juce::Image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
}

/** A frame of moving readings, as the unit sends them: readings first, then the number. */
void sendFrame (OlvexParamsManager& params, int frame)
{
    const double phase = (double) frame * 0.37;
    const double level = -18.0 + 12.0 * std::sin (phase);

    for (int index = ParamData::meterGrL; index <= ParamData::meterRmsMonoPh; ++index)
    {
        const double value = index == ParamData::meterClip ? juce::jmax (0.0, std::sin (phase * 1.3))
            : index <= ParamData::meterGrR                 ? 3.0 + 3.0 * std::cos (phase)
                                                           : level - (double) (index % 3);
        params.setNonAutomatableParamValue (nullptr, index, value);
    }

    params.setNonAutomatableParamValue (nullptr, ParamData::meterFrameNo, frame % 16);
}

/** One new frame: the graph copies the histories, rebuilds its paths and is painted whole. */
void HistoryGraphRebuildAndPaint (benchmark::State& state)
{
    auto& params = PluginInstanceTestAccess::params (instance());
    KorrinLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    params.setNonAutomatableParamValue (nullptr, ParamData::historyGraphLength, (int) state.range (0));
    HistoryGraphMetering view (params);
    view.setSize (650, 250);
    auto& graph = view.graph;
    auto image = canvas (graph.getWidth(), graph.getHeight());
    int frame = 0;

    for (int i = 0; i < 500; ++i)
        sendFrame (params, frame++);

    graph.rebuild();

    for (auto _ : state)
    {
        sendFrame (params, frame++);
        graph.rebuild();
        juce::Graphics g (image);
        graph.paintEntireComponent (g, false);
    }

    state.counters["points"] = (double) graph.length;
    params.setNonAutomatableParamValue (nullptr, ParamData::historyGraphLength, 200);
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

/** One frame on the K-meter view: every reading changes, then what the bars marked dirty is
    painted, as the window would. */
void KMeterFrameRepaint (benchmark::State& state)
{
    auto& params = PluginInstanceTestAccess::params (instance());
    KorrinLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    params.setNonAutomatableParamValue (nullptr, ParamData::kMeterRmsMode, (int) state.range (0));
    KMetering view (params);
    view.setSize (650, 250);
    auto image = canvas (650, 250);
    int frame = 0;

    juce::RectangleList<int> dirty;
    for (auto* c : std::initializer_list<juce::Component*> { &view.peakLeftBar, &view.peakRightBar, &view.rmsLeftBar,
                                                             &view.rmsRightBar, &view.rmsValue })
        dirty.add (c->getBounds());

    for (auto _ : state)
    {
        sendFrame (params, frame++);
        juce::Graphics g (image);
        g.reduceClipRegion (dirty);
        view.paintEntireComponent (g, false);
    }

    params.setNonAutomatableParamValue (nullptr, ParamData::kMeterRmsMode, 0);
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

/** The whole K-meter view, scales and texts included (a change of setting). */
void KMeterViewFullPaint (benchmark::State& state)
{
    KorrinLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    KMetering view (PluginInstanceTestAccess::params (instance()));
    view.setSize (650, 250);
    auto image = canvas (650, 250);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        view.paintEntireComponent (g, false);
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
}

BENCHMARK (HistoryGraphRebuildAndPaint)->Arg (100)->Arg (200)->Arg (500)->Unit (benchmark::kMicrosecond);
BENCHMARK (KMeterFrameRepaint)->ArgName ("mono")->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
BENCHMARK (KMeterViewFullPaint)->Unit (benchmark::kMicrosecond);
