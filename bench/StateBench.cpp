// Saving and loading the state chunk, as the host does with every project save and open, and
// reading hostile XML chunks of about 1 MiB (the largest chunk or preset file taken) through the
// XML reader alone, through the instance's setStateInformation (what effSetChunk calls) and
// through loading a preset file.

#include <benchmark/benchmark.h>
#include "plugin/PluginInstance.h"
#include "plugin/StateChunk.h"
#include "plugin/tests/PluginInstanceTestAccess.h"
#include "support/HostileXmlChunks.h"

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

void runPendingMessages()
{
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

/** The chunk of a shape, which must fit the size a chunk may have. */
std::vector<unsigned char> hostileChunk (benchmark::State& state, const krtest::XmlShape& shape)
{
    auto chunk = krtest::xmlChunkOf (krtest::xmlTextOf (shape));

    if (chunk.size() > OlvexStateChunk::maxChunkBytes)
        state.SkipWithError ("the shape is larger than a chunk may be");

    state.counters["bytes"] = (double) chunk.size();
    return chunk;
}

void xmlChunkRead (benchmark::State& state, krtest::XmlShape shape)
{
    const auto chunk = hostileChunk (state, shape);

    for (auto _ : state)
        benchmark::DoNotOptimize (kr::readXmlFromBinarySafely (chunk.data(), chunk.size()));
}

void xmlChunkSetState (benchmark::State& state, krtest::XmlShape shape)
{
    const auto chunk = hostileChunk (state, shape);
    OlvexPluginInstance plugin;

    for (auto _ : state)
    {
        plugin.setStateInformation (chunk.data(), (int) chunk.size());

        state.PauseTiming();
        runPendingMessages();
        state.ResumeTiming();
    }
}

void xmlPresetFileLoad (benchmark::State& state, krtest::XmlShape shape)
{
    const auto chunk = hostileChunk (state, shape);
    const juce::TemporaryFile file (".krrp");
    file.getFile().replaceWithData (chunk.data(), chunk.size());

    OlvexPluginInstance plugin;
    PluginInstanceTestAccess::showPresetProblem (plugin) = [] (const juce::String&, const juce::String&) {};

    for (auto _ : state)
    {
        PluginInstanceTestAccess::loadPresetFile (plugin, file.getFile());

        state.PauseTiming();
        runPendingMessages();
        state.ResumeTiming();
    }
}

// Each about 1 MiB: 100,000 distinct attributes on one element; 120,000 distinct element
// names; 250,000 elements; 4,000 elements with 25 attributes each, all names distinct; and a
// shape the reader takes, near its bounds: 63 elements of 256 distinct attributes whose values
// fill the rest.
#define KR_XML_SHAPES(function)                                                                            \
    BENCHMARK_CAPTURE (function, attributesOnOneElement, krtest::XmlShape { 1, 100000, false, true, 0 })   \
        ->Unit (benchmark::kMillisecond);                                                                  \
    BENCHMARK_CAPTURE (function, distinctElementNames, krtest::XmlShape { 120000, 0, true, false, 0 })     \
        ->Unit (benchmark::kMillisecond);                                                                  \
    BENCHMARK_CAPTURE (function, elements, krtest::XmlShape { 250000, 0, false, false, 0 })                \
        ->Unit (benchmark::kMillisecond);                                                                  \
    BENCHMARK_CAPTURE (function, elementsWithAttributes, krtest::XmlShape { 4000, 25, false, true, 0 })    \
        ->Unit (benchmark::kMillisecond);                                                                  \
    BENCHMARK_CAPTURE (function, largestTaken, krtest::XmlShape { 63, 256, false, true, 52 })              \
        ->Unit (benchmark::kMillisecond)

KR_XML_SHAPES (xmlChunkRead);
KR_XML_SHAPES (xmlChunkSetState);
KR_XML_SHAPES (xmlPresetFileLoad);
}
