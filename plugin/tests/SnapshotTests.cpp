/*
 * Tests the 32 snapshots of the preset: how the snapshot parameter's value picks a snapshot, and
 * that every other parameter change is stored into the current snapshot alone. Switching snapshots
 * recalls their stored values on the next message, as sets wrapped in gestures. The tests also
 * cover the per-snapshot colorsEnable flag, copy, paste and paste-to-all through the clipboard,
 * and the state of a fresh instance. distinctValue and fillSnapshot give snapshots recognisable
 * values, so a recall of the wrong snapshot or the wrong slot shows up.
 */
#include "OlvexTestSupport.h"

using namespace olvextest;
using namespace ParamData;
namespace cmd = Ids::krOlvex;

namespace
{
using SnapshotFixture = OlvexFixture;

/** A value for each snapshot and parameter that no other pair shares. */
float distinctValue (int snapshot, int index)
{
    // Values lie in 0.01..0.97; 97 is prime, so within one snapshot the 18 indices give 18
    // different values, and for one index the 32 snapshots give 32 different values; e.g. snapshot
    // 2, index 3: 38 + 21 = 59, so 0.60.
    return (float) ((snapshot * 19 + index * 7) % 97 + 1) / 100.0f;
}

void fillSnapshot (OlvexParamsManager& r, int n)
{
    // The bound is the snapshot-number index, 18, so the snapshot slot itself is left alone.
    for (int i = 0; i < snapshots; ++i)
        r.preset.snapshots[(size_t) n][(size_t) i] = distinctValue (n, i);
}
}

TEST_F (SnapshotFixture, TheSnapshotNumberOfAValue)
{
    const float inf = std::numeric_limits<float>::infinity();
    // The value is multiplied by 31, truncated and clamped to 0..31, with NaN taken as 0: 0.5
    // gives 15.5, so 15; 0.999 gives 30.969, so 30; 0.01 gives 0.31, so 0.
    const struct
    {
        float value;
        int snapshot;
    } cases[] = {
        { 0.0f, 0 },
        { 1.0f, 31 },
        { 0.999f, 30 },
        { 0.01f, 0 },
        { 0.5f, 15 },
        { 1.5f, 31 },
        { -0.2f, 0 },
        { inf, 31 },
        { -inf, 0 },
        { std::numeric_limits<float>::quiet_NaN(), 0 },
        { std::numeric_limits<float>::denorm_min(), 0 },
        { -0.0f, 0 },
    };

    for (auto& c : cases)
    {
        // currentSnapshot changes at once, without pumping; only the recall waits for the message
        // loop.
        registry.setParamValue (nullptr, ParamData::snapshots, c.value);
        EXPECT_EQ (registry.preset.currentSnapshot, c.snapshot) << c.value;
    }

    for (int n = 0; n < 32; ++n)
    {
        registry.setParamValue (nullptr, ParamData::snapshots, (float) n / 31.0f);
        EXPECT_EQ (registry.preset.currentSnapshot, n);
    }
}

TEST_F (SnapshotFixture, EveryChangeIsWrittenIntoTheCurrentSnapshotOnly)
{
    // Pumping here runs the pending recall now, so it cannot run after the edits below.
    registry.setParamValue (nullptr, ParamData::snapshots, 3.0f / 31.0f);
    krtest::pumpPending();

    edit (width, 0.25f);
    // A change whose source is the host parameter itself is stored just like an editor's.
    registry.setParamValue (registry.getAutomatableParam (evenDrive).dawParameter, evenDrive, 0.8f);

    for (int n = 0; n < 32; ++n)
    {
        EXPECT_EQ (snapshot (n)[width], n == 3 ? 0.25f : paramDefault[width]) << n;
        EXPECT_EQ (snapshot (n)[evenDrive], n == 3 ? 0.8f : paramDefault[evenDrive]) << n;
        EXPECT_EQ (snapshot (n)[ParamData::snapshots], 3.0f / 31.0f) << "slot 18 is common to all";
    }
}

TEST_F (SnapshotFixture, RecallOfEverySnapshotSendsAllEighteenValuesInsideGestures)
{
    for (int n = 0; n < 32; ++n)
        fillSnapshot (registry, n);

    auto* host = plugin.getParameters()[ParamData::snapshots];

    // In an order where each step names another snapshot.
    for (int step = 0; step < 32; ++step)
    {
        // 5 and 32 share no factor, so the 32 steps visit every snapshot once (1, 6, 11, ...), and
        // each differs from the one before.
        const int n = (step * 5 + 1) % 32;
        // A new listener each step, so heard holds only this step's calls.
        RecordingListener views (registry);

        host->setValue ((float) n / 31.0f);   // as the host automates it
        // Waits for 1 + 3 * 18 = 55 calls: the host's set plus begin, set and end for each of 18
        // parameters; the extra pump lets any further calls arrive, so the exact comparison
        // catches extras.
        ASSERT_TRUE (krtest::pumpUntil ([&] { return views.heard.size() >= 1 + 3 * 18; })) << n;
        krtest::pumpPending();

        // The host's own change first (the host parameter is its source), then the recall.
        std::vector<Heard> expected { { Heard::set, ParamData::snapshots, (float) n / 31.0f } };
        for (int i = 0; i < snapshots; ++i)
            for (auto& h : withGesture (i, distinctValue (n, i)))
                expected.push_back (h);

        EXPECT_EQ (registry.preset.currentSnapshot, n);
        EXPECT_EQ (views.heard, expected) << "snapshot " << n;

        for (int i = 0; i < snapshots; ++i)
            EXPECT_EQ (plugin.getParameters()[i]->getValue(), distinctValue (n, i));
    }
}

TEST_F (SnapshotFixture, NamingTheCurrentSnapshotAgainRecallsNothingButSetsSlotEighteen)
{
    RecordingListener views (registry);
    // 0.01 maps to snapshot 0, the current one, so no recall is posted, yet slot 18 of every
    // snapshot takes the new value.
    registry.setParamValue (nullptr, ParamData::snapshots, 0.01f);
    krtest::pumpPending();

    EXPECT_EQ (views.heard, (std::vector<Heard> { { Heard::set, ParamData::snapshots, 0.01f } }));
    for (int n = 0; n < 32; ++n)
        EXPECT_EQ (snapshot (n)[ParamData::snapshots], 0.01f);
}

TEST_F (SnapshotFixture, TwoChangesBeforeTheNextMessageGiveOneRecallOfTheLast)
{
    fillSnapshot (registry, 4);
    fillSnapshot (registry, 9);

    RecordingListener views (registry);
    // Both changes land before any message runs; only the last, snapshot 9, is recalled, and only
    // once.
    registry.setParamValue (nullptr, ParamData::snapshots, 4.0f / 31.0f);
    registry.setParamValue (nullptr, ParamData::snapshots, 9.0f / 31.0f);
    krtest::pumpPending();

    for (int i = 0; i < snapshots; ++i)
        EXPECT_EQ (views.countSets (i), 1) << i;

    EXPECT_EQ (registry.getParamValue (attack), distinctValue (9, attack));
}

TEST_F (SnapshotFixture, ARecallSendsValuesEqualToTheCurrentOnes)
{
    // Snapshot 31 is not the current one, so a recall is posted; views is attached before the pump
    // and hears it.
    registry.setParamValue (nullptr, ParamData::snapshots, 1.0f);   // snapshot 31 holds the defaults too
    RecordingListener views (registry);
    krtest::pumpPending();

    // Each parameter gets a set even though its value does not change.
    for (int i = 0; i < snapshots; ++i)
        EXPECT_EQ (views.countSets (i), 1) << i;
}

TEST_F (SnapshotFixture, ColorsEnableFollowsTheEnginesAndEachSnapshotKeepsItsOwn)
{
    // An engine above 0.5 turns colorsEnable on and stores it for snapshot 0.
    edit (oddEngage, 0.6f);
    EXPECT_TRUE (naBool (colorsEnable));
    EXPECT_TRUE ((bool) registry.preset.snapshotColorsEnable[0]);

    edit (oddEngage, 0.5f);   // strictly above 0.5 counts as on
    EXPECT_FALSE (naBool (colorsEnable));
    edit (evenEngage, 1.0f);
    EXPECT_TRUE (naBool (colorsEnable));

    // A snapshot whose stored entry is false ends with false, whatever its engines say.
    registry.preset.snapshots[7][oddEngage] = 1.0f;
    // Snapshot 7 has an engine on yet a stored false; on recall the stored entry wins.
    registry.preset.snapshotColorsEnable[7] = false;
    NaRecorder colours (registry, { colorsEnable });
    // Set through edit, so the snapshot change comes inside a gesture, as a user's would.
    edit (ParamData::snapshots, 7.0f / 31.0f);
    krtest::pumpPending();

    EXPECT_FALSE (naBool (colorsEnable));
    EXPECT_FALSE ((bool) registry.preset.snapshotColorsEnable[7]);
    ASSERT_FALSE (colours.heard.empty());
    // The last value listeners hear is false.
    EXPECT_FALSE ((bool) colours.heard.back().second);

    // And back: snapshot 0 kept its true.
    edit (ParamData::snapshots, 0.0f);
    krtest::pumpPending();
    EXPECT_TRUE (naBool (colorsEnable));
}

TEST_F (SnapshotFixture, CopyKeepsEverythingPasteNeverChangesTheSnapshot)
{
    // Watches canPaste to count how often it is announced.
    NaRecorder canPaste (registry, { ParamData::canPaste });
    fillSnapshot (registry, 2);
    registry.setParamValue (nullptr, ParamData::snapshots, 2.0f / 31.0f);
    krtest::pumpPending();

    send (cmd::copy);
    EXPECT_TRUE (registry.preset.clipboardValid);
    EXPECT_TRUE (naBool (ParamData::canPaste));
    // One announcement when it turns true.
    ASSERT_EQ (canPaste.heard.size(), 1u);

    for (int i = 0; i < snapshots; ++i)
        EXPECT_EQ (registry.preset.clipboard[(size_t) i], distinctValue (2, i));
    // The clipboard keeps slot 18 too, here snapshot 2's number.
    EXPECT_EQ (registry.preset.clipboard[ParamData::snapshots], 2.0f / 31.0f);

    registry.setParamValue (nullptr, ParamData::snapshots, 6.0f / 31.0f);
    krtest::pumpPending();

    RecordingListener views (registry);
    // Paste sends only the 18 parameters, each inside a gesture, and leaves the snapshot parameter
    // and currentSnapshot at 6.
    send (cmd::paste);

    std::vector<Heard> expected;
    for (int i = 0; i < snapshots; ++i)
        for (auto& h : withGesture (i, distinctValue (2, i)))
            expected.push_back (h);

    EXPECT_EQ (views.heard, expected);
    EXPECT_EQ (registry.preset.currentSnapshot, 6);
    EXPECT_EQ (registry.getParamValue (ParamData::snapshots), 6.0f / 31.0f);

    for (int i = 0; i < snapshots; ++i)
    {
        EXPECT_EQ (snapshot (6)[(size_t) i], distinctValue (2, i)) << "pasted into the current snapshot";
        // Snapshot 5, an untouched neighbour, still holds the defaults.
        EXPECT_EQ (snapshot (5)[(size_t) i], paramDefault[i]) << "and nowhere else";
    }
}

TEST_F (SnapshotFixture, PasteBeforeAnyCopyChangesNothing)
{
    RecordingListener views (registry);
    send (cmd::paste);
    // clipboardValid is false, so both paste commands do nothing.
    send (cmd::pasteToAll);
    EXPECT_TRUE (views.heard.empty());
    EXPECT_FALSE (naBool (ParamData::canPaste));
}

TEST_F (SnapshotFixture, PasteToAllWritesEverySnapshotAndSendsOnce)
{
    fillSnapshot (registry, 0);
    for (int n = 0; n < 32; ++n)
        registry.preset.snapshotColorsEnable[(size_t) n] = (n % 3 == 0);

    registry.setParamValue (nullptr, ParamData::snapshots, 0.0f);
    // Snapshot 0 is already current, so setting it posts no recall; the direct call loads its
    // filled values before the copy.
    registry.recallCurrentSnapshot();
    send (cmd::copy);

    registry.setParamValue (nullptr, ParamData::snapshots, 5.0f / 31.0f);
    krtest::pumpPending();

    RecordingListener views (registry);
    send (cmd::pasteToAll);

    // One set per parameter, although all 32 snapshots are written.
    for (int i = 0; i < snapshots; ++i)
        EXPECT_EQ (views.countSets (i), 1) << i;

    for (int n = 0; n < 32; ++n)
    {
        for (int i = 0; i < snapshots; ++i)
            ASSERT_EQ (snapshot (n)[(size_t) i], distinctValue (0, i)) << n << " " << i;

        // Slot 18 keeps the current number 5, not the clipboard's 0.
        EXPECT_EQ (snapshot (n)[ParamData::snapshots], 5.0f / 31.0f);

        // Snapshot 5's flag is not checked; the others keep the pattern.
        if (n != 5)
        {
            EXPECT_EQ ((bool) registry.preset.snapshotColorsEnable[(size_t) n], n % 3 == 0) << n;
        }
    }
}

TEST_F (SnapshotFixture, FreshInstanceSnapshotsHoldTheDefaults)
{
    for (int n = 0; n < 32; ++n)
    {
        for (int i = 0; i < numAutomatableParams; ++i)
            EXPECT_EQ (snapshot (n)[(size_t) i], paramDefault[i]);

        EXPECT_TRUE (registry.preset.snapshotColorsEnable[(size_t) n].isBool());
        EXPECT_FALSE ((bool) registry.preset.snapshotColorsEnable[(size_t) n]);
    }

    // The history starts with one step that holds the defaults.
    EXPECT_EQ (registry.undoManager.getNumSteps(), 1);
    for (int i = 0; i < numAutomatableParams; ++i)
    {
        EXPECT_EQ (registry.undoManager.getCurrentStep().values[(size_t) i], paramDefault[i]);
        const auto& listeners = registry.getAutomatableParam (i).listeners;
        ASSERT_EQ (listeners.size(), 2u);
        EXPECT_EQ (listeners[1], &registry.undoManager) << "the undo history listens second";
    }
}
