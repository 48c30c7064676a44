// Window speed: opening the editor, one meter frame on the bar view, a full paint, the control
// panels, and one step of a drag on a value slider.
// Targets: a meter frame's repaint well under 1 ms, opening under 100 ms, the whole window with
// its panels under 2 ms with the software renderer.

#include <benchmark/benchmark.h>
#include "editor/PluginEditor.h"
#include "editor/tests/EditorTestAccess.h"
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

void EditorConstruction (benchmark::State& state)
{
    auto& plugin = instance();

    for (auto _ : state)
    {
        auto editor = std::make_unique<OlvexAudioProcessorEditor> (plugin, PluginInstanceTestAccess::params (plugin));
        benchmark::DoNotOptimize (editor.get());

        state.PauseTiming();
        editor.reset();
        state.ResumeTiming();
    }
}

/** Every reading of one meter frame changes, then the whole bar view is painted again. */
void BarMeterFrameRepaint (benchmark::State& state)
{
    auto& plugin = instance();
    auto& params = PluginInstanceTestAccess::params (plugin);
    KorrinLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    BarMetering view (params);
    view.setSize (650, 250);
    auto image = canvas (650, 250);
    int frame = 0;

    juce::RectangleList<int> dirty;
    for (auto* bar : std::initializer_list<juce::Component*> { &view.levelComponent.scale1, &view.levelComponent.scale2,
                                                               &view.levelComponent.text1, &view.levelComponent.text2,
                                                               &view.grComponent.scale1, &view.grComponent.scale2,
                                                               &view.clipComponent.scale })
        dirty.add (view.getLocalArea (bar, bar->getLocalBounds()));

    for (auto _ : state)
    {
        const double wobble = (double) (frame++ % 16);

        for (int index = ParamData::meterGrL; index <= ParamData::meterRmsPhR; ++index)
            params.setNonAutomatableParamValue (nullptr, index, index == ParamData::meterClip ? wobble / 16.0 : index <= ParamData::meterGrR ? wobble / 3.0
                                                                                                                                             : -30.0 + wobble);

        // The window repaints what the changed bars marked dirty: the bars and read-outs.
        juce::Graphics g (image);
        g.reduceClipRegion (dirty);
        view.paintEntireComponent (g, false);
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

/** The same frame with the whole view painted, titles and scales included. */
void BarMeterViewFullPaint (benchmark::State& state)
{
    auto& plugin = instance();
    KorrinLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    BarMetering view (PluginInstanceTestAccess::params (plugin));
    view.setSize (650, 250);
    auto image = canvas (650, 250);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        view.paintEntireComponent (g, false);
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

/** The whole window: meters, the limiter and colour panels, the switch column, the strip. */
void EditorFullPaint (benchmark::State& state)
{
    auto& plugin = instance();
    OlvexAudioProcessorEditor editor (plugin, PluginInstanceTestAccess::params (plugin));
    auto image = canvas (752, 645);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        editor.paintEntireComponent (g, false);
    }
}

/** One panel of the window painted whole; the argument chooses it. */
void ControlPanelPaint (benchmark::State& state)
{
    auto& plugin = instance();
    OlvexAudioProcessorEditor editor (plugin, PluginInstanceTestAccess::params (plugin));
    juce::Component* panels[] = { &EditorTestAccess::limiterComponent (editor), &EditorTestAccess::colorComponent (editor), &EditorTestAccess::switchComponent (editor) };
    auto& panel = *panels[state.range (0)];
    auto image = canvas (panel.getWidth(), panel.getHeight());
    state.SetLabel (state.range (0) == 0 ? "limiter panel" : state.range (0) == 1 ? "colour panel"
                                                                                  : "switch column");

    for (auto _ : state)
    {
        juce::Graphics g (image);
        panel.paintEntireComponent (g, false);
    }
}

/** One step of a drag on OUTPUT: the value goes to the registry (and so to the host
    parameter), then the slider that the step made dirty is painted again. */
void OutputDragStep (benchmark::State& state)
{
    auto& plugin = instance();
    OlvexAudioProcessorEditor editor (plugin, PluginInstanceTestAccess::params (plugin));
    auto& slider = EditorTestAccess::limiterComponent (editor).outputSlider;
    auto image = canvas (752, 645);
    const auto dirty = editor.getLocalArea (&slider, slider.getLocalBounds());
    int step = 0;

    for (auto _ : state)
    {
        slider.setValue ((double) (step++ % 100) / 100.0, juce::sendNotificationSync);
        juce::Graphics g (image);
        g.reduceClipRegion (dirty);
        editor.paintEntireComponent (g, false);
    }
}
}

BENCHMARK (EditorConstruction)->Unit (benchmark::kMillisecond);
BENCHMARK (BarMeterFrameRepaint)->Unit (benchmark::kMicrosecond);
BENCHMARK (BarMeterViewFullPaint)->Unit (benchmark::kMicrosecond);
BENCHMARK (EditorFullPaint)->Unit (benchmark::kMicrosecond);
BENCHMARK (ControlPanelPaint)->DenseRange (0, 2)->Unit (benchmark::kMicrosecond);
BENCHMARK (OutputDragStep)->Unit (benchmark::kMicrosecond);
