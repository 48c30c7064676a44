// The host sets parameters and makes state calls on its own thread while JUCE's message thread
// runs recalls, commands and meter frames. Meant to run under ThreadSanitizer: the assertions
// here are light, the point is that no access to the registry, the snapshots, the undo history
// or the histories is left unordered.

#include "OlvexTestSupport.h"

#include <thread>

using namespace olvextest;

namespace
{
/** A state save and a state restore as a host makes them on its own thread: they never wait
    for the message thread. The restore loads a chunk saved earlier with values of its own. */
bool stateCalls (OlvexPluginInstance& plugin, const juce::MemoryBlock& other, juce::Random& random)
{
    juce::MemoryBlock saved;
    plugin.getStateInformation (saved);

    if (random.nextBool())
        plugin.setStateInformation (other.getData(), (int) other.getSize());
    else
        plugin.setStateInformation (saved.getData(), (int) saved.getSize());

    float history[64];
    PluginInstanceTestAccess::params (plugin).getHistoryBuffer (OlvexParamsManager::rmsLevel, history, 64);
    return saved.getSize() > 1000 && std::isfinite (history[63]);
}
}

TEST (SnapshotThreads, HostThreadAndMessageThreadShareTheModelWithoutRaces)
{
    OlvexPluginInstance plugin;
    auto& registry = PluginInstanceTestAccess::params (plugin);
    auto params = plugin.getParameters();

    juce::MemoryBlock other;
    {
        OlvexPluginInstance source;
        juce::Random random (3);

        for (auto& row : PluginInstanceTestAccess::params (source).preset.snapshots)
            for (auto& v : row)
                v = random.nextFloat();

        PluginInstanceTestAccess::params (source).setNonAutomatableParamValue (nullptr, ParamData::kMeterMode, 2);
        source.getStateInformation (other);
    }

    std::atomic<bool> hostDone { false };
    std::atomic<int> stateCallsMade { 0 };

    std::thread host ([&] {
        juce::Random random (7);

        for (int round = 0; round < 150; ++round)
        {
            for (int i = 0; i < params.size(); ++i)
                params[i]->setValue (i == ParamData::snapshots ? (float) random.nextInt (32) / 31.0f : random.nextFloat());

            if (round % 3 == 0)
            {
                if (stateCalls (plugin, other, random))
                    ++stateCallsMade;
            }

            // Host-side reads of what the message thread reports.
            for (int i = 0; i < params.size(); ++i)
                (void) params[i]->getValue();

            std::this_thread::yield();
        }

        hostDone = true;
    });

    namespace cmd = Ids::krOlvex;
    const juce::Identifier commands[] = { cmd::copy, cmd::undo, cmd::paste, cmd::redo, cmd::pasteToAll, cmd::undo };
    int frame = 0;

    while (! hostDone)
    {
        // The message thread's own work arrives as messages, as it does in a host.
        juce::MessageManager::callAsync ([&registry, &plugin, &commands, f = frame++] {
            registry.setNonAutomatableParamValue (nullptr, ParamData::meterGrL, (double) f);
            registry.setNonAutomatableParamValue (nullptr, ParamData::meterRmsL, -(double) f);
            registry.setNonAutomatableParamValue (nullptr, ParamData::meterFrameNo, f & 15);

            plugin.sendCommand (std::make_unique<KrCommand> (commands[f % 6]));

            if (f % 5 == 0)
                registry.setParamValue (nullptr, ParamData::snapshots, (float) (f % 32) / 31.0f);
        });

        krtest::pumpPending();
        std::this_thread::yield();
    }

    host.join();
    krtest::pumpPending();
    EXPECT_FALSE (PluginInstanceTestAccess::isLoadAnnouncementPending (plugin));

    EXPECT_EQ (stateCallsMade.load(), 50);
    EXPECT_GT (frame, 0);

    // The model is still whole: the current snapshot holds the current values.
    for (int i = 0; i < ParamData::snapshots; ++i)
        EXPECT_EQ (registry.preset.getCurrent()[(size_t) i], registry.getParamValue (i)) << i;
}
