// Arbitrary bytes as a state chunk from the host and as a preset file from disk, applied to a
// live instance: no crash, no hang, no unbounded allocation, and bytes that are no chunk change
// nothing. Reading alone is fuzzed much faster by plugin_chunk_parse_fuzzer.

#include "plugin/PluginInstance.h"
#include "plugin/tests/PluginInstanceTestAccess.h"
#include "plugin/StateChunk.h"

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
struct Fixture
{
    juce::ScopedJuceInitialiser_GUI juce;
    OlvexPluginInstance plugin;
    juce::File presetFile = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getChildFile ("kr-chunk-fuzzer-" + juce::String (juce::Random::getSystemRandom().nextInt64()) + ".krrp");

    /** The instance's state as last written; empty once something may have changed it. */
    juce::MemoryBlock state;

    const juce::MemoryBlock& currentState()
    {
        // Writing the whole state costs far more than most inputs: only after a change.
        if (state.isEmpty())
            plugin.getStateInformation (state);

        return state;
    }
};

Fixture& fixture()
{
    // Never destroyed: at exit JUCE's shutdown list may already be gone (static destruction order),
    // and tearing JUCE down twice is no part of what is fuzzed here.
    static Fixture& f = *new Fixture;
    return f;
}

void pump()
{
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& f = fixture();
    const bool isChunk = OlvexStateChunk::parse (data, size).has_value();
    const auto before = f.currentState();

    f.plugin.setStateInformation (data, (int) std::min (size, (size_t) std::numeric_limits<int>::max()));
    pump();

    if (isChunk)
    {
        f.state.reset();
    }
    else
    {
        juce::MemoryBlock after;
        f.plugin.getStateInformation (after);

        if (after != before)
            __builtin_trap();
    }

    // Every so often the same bytes as a preset file.
    if ((size & 7) == 0 && f.presetFile.replaceWithData (data, size))
    {
        PluginInstanceTestAccess::loadPresetFile (f.plugin, f.presetFile);
        f.presetFile.deleteFile();
        pump();
        f.state.reset();
    }

    return 0;
}
