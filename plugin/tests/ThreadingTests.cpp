// The host sets parameters and makes state calls on its own thread while JUCE's message thread
// runs recalls, commands and meter frames. Meant to run under ThreadSanitizer: the assertions
// here are light, the point is that no access to the registry, the snapshots, the undo history
// or the histories is left unordered.

#include "OlvexTestSupport.h"

#include <thread>

using namespace olvextest;

namespace
{
/** What a state save and a state restore do to the model, under the host's lock. */
bool stateLikeCall (OlvexParamsManager& r, juce::Random& random)
{
    const KrMessageThreadLock lock;

    if (! lock.isLocked())
        return false;

    // Save: every snapshot, the current values, the settings and a look at the history.
    float sum = 0.0f;

    for (auto& s : r.preset.snapshots)
        for (auto v : s)
            sum += v;

    for (int i = 0; i < r.getNumAutomatableParams(); ++i)
        sum += r.getParamValue (i);

    sum += (float) (double) r.getNonAutomatableParamValue (ParamData::colorsEnable);

    float history[64];
    r.getHistoryBuffer (OlvexParamsManager::rmsLevel, history, 64);
    sum += history[63];

    // Restore: snapshots written, values set with gestures, then the snapshot number.
    for (auto& s : r.preset.snapshots)
        s[(size_t) random.nextInt (ParamData::snapshots)] = random.nextFloat();

    for (int i = 0; i < ParamData::snapshots; ++i)
    {
        r.beginParamGesture (nullptr, i);
        r.setParamValue (nullptr, i, random.nextFloat());
        r.endParamGesture (nullptr, i);
    }

    r.setNonAutomatableParamValue (nullptr, ParamData::colorsEnable, random.nextBool());
    r.setParamValue (nullptr, ParamData::snapshots, (float) random.nextInt (32) / 31.0f);
    return std::isfinite (sum);
}
}

TEST (SnapshotThreads, HostThreadAndMessageThreadShareTheModelWithoutRaces)
{
    OlvexPluginInstance plugin;
    auto& registry = plugin.olvexParams;
    auto params = plugin.getParameters();

    std::atomic<bool> hostDone { false };
    std::atomic<int> stateCalls { 0 };

    std::thread host ([&]
    {
        juce::Random random (7);

        for (int round = 0; round < 150; ++round)
        {
            for (int i = 0; i < params.size(); ++i)
                params[i]->setValue (i == ParamData::snapshots ? (float) random.nextInt (32) / 31.0f : random.nextFloat());

            if (round % 3 == 0)
            {
                if (stateLikeCall (registry, random))
                    ++stateCalls;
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
        juce::MessageManager::callAsync ([&registry, &plugin, &commands, f = frame++]
        {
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

    EXPECT_EQ (stateCalls.load(), 50);
    EXPECT_GT (frame, 0);

    // The model is still whole: the current snapshot holds the current values.
    for (int i = 0; i < ParamData::snapshots; ++i)
        EXPECT_EQ (registry.preset.getCurrent()[(size_t) i], registry.getParamValue (i)) << i;
}
