/*
 * Tests of the undo history that parameter gestures build in the registry: how edits group into
 * steps, how far back the history reaches, when redo steps are dropped, what undo and redo send to
 * listeners, how the canUndo and canRedo flags are set, and how undo works across snapshot
 * switches. Each fixture test drives the registry through the fixture's helpers (edit, advance,
 * send) and reads the results back through getNumSteps, the flags and the parameter values.
 * getNumSteps counts the starting state as a step, so one gesture gives 2 and undoing it leaves
 * canUndo false.
 */
#include "OlvexTestSupport.h"

using namespace olvextest;
namespace cmd = Ids::krOlvex;

namespace
{
using UndoFixture = OlvexFixture;

// The value a fresh instance starts with, which is what undoing every step returns a parameter to.
float defaultOf (int index) { return ParamData::paramDefault[index]; }

/** Slots 0..17: slot 18 is common to all snapshots. */
std::vector<float> ownValues (const OlvexPreset::Values& v) { return { v.begin(), v.begin() + ParamData::snapshots }; }
}

// Four values set 100 ms apart inside one begin/end pair become a single step, so one undo goes
// straight back to the default and one redo goes straight to the last value, 0.4.
TEST_F (UndoFixture, ADragIsOneStepThatUndoAndRedoCrossWhole)
{
    registry.beginParamGesture (&editor, 3);
    for (float v : { 0.1f, 0.2f, 0.3f, 0.4f })
    {
        registry.setParamValue (&editor, 3, v);
        advance (100);
    }
    registry.endParamGesture (&editor, 3);

    EXPECT_EQ (registry.undoManager.getNumSteps(), 2);
    EXPECT_TRUE (naBool (ParamData::canUndo));
    EXPECT_FALSE (naBool (ParamData::canRedo));

    send (cmd::undo);
    EXPECT_EQ (registry.getParamValue (3), defaultOf (3));
    // The host-facing parameter object follows the registry's value after undo, not just the
    // registry itself.
    EXPECT_EQ (plugin.getParameters()[3]->getValue(), defaultOf (3)) << "the host follows";
    EXPECT_FALSE (naBool (ParamData::canUndo));
    EXPECT_TRUE (naBool (ParamData::canRedo));

    send (cmd::redo);
    EXPECT_EQ (registry.getParamValue (3), 0.4f);
    EXPECT_TRUE (naBool (ParamData::canUndo));
    EXPECT_FALSE (naBool (ParamData::canRedo));
}

// The pause runs from the end of the first gesture to the begin of the second. A pause of up to
// 500 ms joins both gestures into one step (2 steps with the start). From 501 ms on, the second
// gesture opens its own step (3 steps).
TEST_F (UndoFixture, PausesUpToTheWindowJoinGesturesIntoOneStep)
{
    const struct
    {
        juce::uint32 pauseMs;
        int steps;
    } cases[] = {
        { 0, 2 },
        { 400, 2 },
        { 500, 2 },
        { 501, 3 },
        { 600, 3 },
    };

    for (auto& c : cases)
    {
        OlvexPluginInstance fresh;
        auto& r = PluginInstanceTestAccess::params (fresh);
        // t is a clock under the test's control. The lambda captures it by reference, so the t +=
        // below is what moves the history's time between the two gestures.
        juce::uint32 t = juce::Time::getApproximateMillisecondCounter() + 100000;
        r.undoManager.clock = [&t] { return t; };

        r.beginParamGesture (&editor, 1);
        r.setParamValue (&editor, 1, 0.5f);
        r.endParamGesture (&editor, 1);
        t += c.pauseMs;
        r.beginParamGesture (&editor, 2);
        r.setParamValue (&editor, 2, 0.5f);
        r.endParamGesture (&editor, 2);

        EXPECT_EQ (r.undoManager.getNumSteps(), c.steps) << "pause " << c.pauseMs << " ms";
    }
}

// Gesture 2 begins before gesture 1 ends, so the 1000 ms and 2000 ms gaps never open a new step.
// One undo then restores both parameters.
TEST_F (UndoFixture, OverlappingGesturesMakeOneStepHoweverLongTheyLast)
{
    registry.beginParamGesture (&editor, 1);
    advance (1000);
    registry.beginParamGesture (&editor, 2);
    registry.setParamValue (&editor, 1, 0.9f);
    registry.endParamGesture (&editor, 1);
    advance (2000);
    registry.setParamValue (&editor, 2, 0.8f);
    registry.endParamGesture (&editor, 2);

    EXPECT_EQ (registry.undoManager.getNumSteps(), 2);
    send (cmd::undo);
    EXPECT_EQ (registry.getParamValue (1), defaultOf (1));
    EXPECT_EQ (registry.getParamValue (2), defaultOf (2));
}

// The change comes from the host parameter with no begin or end, 1000 ms after the edit, which is
// well past the 500 ms window. It is still written into the current step, as values[4] shows, and
// the next undo reverts it together with parameter 1.
TEST_F (UndoFixture, AChangeWithoutGestureJoinsTheCurrentStepAndIsUndoneWithIt)
{
    edit (1, 0.5f);
    advance (1000);
    registry.setParamValue (registry.getAutomatableParam (4).dawParameter, 4, 1.0f);   // automation without gestures

    EXPECT_EQ (registry.undoManager.getNumSteps(), 2);
    EXPECT_EQ (registry.undoManager.getCurrentStep().values[4], 1.0f);

    send (cmd::undo);
    EXPECT_EQ (registry.getParamValue (1), defaultOf (1));
    EXPECT_EQ (registry.getParamValue (4), defaultOf (4));
}

// Forty edits 1000 ms apart each open a step, but only 33 are kept, so the oldest reachable state
// is after edit 40 − 32 = 8, which is 8/64. Reaching it takes 32 undos, and canUndo is false
// there.
TEST_F (UndoFixture, ThirtyThreeStepsAreKept)
{
    for (int i = 0; i < 40; ++i)
    {
        edit (1, (float) (i + 1) / 64.0f);
        advance (1000);
    }

    EXPECT_EQ (registry.undoManager.getNumSteps(), 33);

    for (int i = 0; i < 32; ++i)
    {
        EXPECT_TRUE (naBool (ParamData::canUndo)) << i;
        send (cmd::undo);
    }

    EXPECT_FALSE (naBool (ParamData::canUndo));
    EXPECT_EQ (registry.getParamValue (1), 8.0f / 64.0f) << "the oldest kept state: after the 8th edit";

    // Records every canUndo or canRedo value the registry sets, so the test can show that an undo
    // at the oldest step, or a redo at the newest, sets neither flag.
    NaRecorder flags (registry, { ParamData::canUndo, ParamData::canRedo });
    send (cmd::undo);
    EXPECT_EQ (registry.getParamValue (1), 8.0f / 64.0f);
    EXPECT_TRUE (flags.heard.empty()) << "an undo at the oldest step sets no flag";

    for (int i = 0; i < 32; ++i)
        send (cmd::redo);

    EXPECT_EQ (registry.getParamValue (1), 40.0f / 64.0f);
    flags.heard.clear();
    send (cmd::redo);
    EXPECT_TRUE (flags.heard.empty());
}

// Steps before the undo: the start, edit 1 and edit 2 (3 steps). The undo moves to index 1.
TEST_F (UndoFixture, ANewGestureAfterUndoDropsTheRedoSteps)
{
    edit (1, 0.5f);
    advance (1000);
    edit (2, 0.5f);
    advance (100);
    send (cmd::undo);
    EXPECT_TRUE (naBool (ParamData::canRedo));

    // Within the window of the last gesture event the change joins the current step.
    edit (5, 0.1f);
    // The edit on 5 comes 100 ms after edit 2's last gesture event, so it joins step 1 and the
    // redo step for edit 2 survives.
    EXPECT_TRUE (naBool (ParamData::canRedo));
    EXPECT_EQ (registry.undoManager.getNumSteps(), 3);

    // After 600 ms the edit opens a new step, which drops the old edit-2 step. The count stays 3
    // (start, edit 1, new edit), and the current index is 2.
    advance (600);
    edit (5, 0.2f);
    EXPECT_FALSE (naBool (ParamData::canRedo));
    EXPECT_EQ (registry.undoManager.getNumSteps(), 3);
    EXPECT_EQ (registry.undoManager.getCurrentStepIndex(), 2);
}

// Undo and redo each notify listeners of parameter 3 alone, wrapped in a gesture, because it is
// the only value that differs between the two steps. Applying a step adds no step, so the count
// stays 2.
TEST_F (UndoFixture, UndoSendsOnlyTheParametersThatDifferInsideGestures)
{
    edit (3, 0.5f);
    advance (1000);

    RecordingListener host (registry);
    send (cmd::undo);
    EXPECT_EQ (host.heard, withGesture (3, defaultOf (3)));

    host.heard.clear();
    send (cmd::redo);
    EXPECT_EQ (host.heard, withGesture (3, 0.5f));
    EXPECT_EQ (registry.undoManager.getNumSteps(), 2) << "applying never opens a step";
}

// NaN never compares equal to itself, so stepping back from one NaN step to another NaN step still
// sends parameter 3, exactly once.
TEST_F (UndoFixture, AValueThatIsNaNCountsAsDifferent)
{
    edit (3, std::numeric_limits<float>::quiet_NaN());
    advance (1000);
    edit (3, std::numeric_limits<float>::quiet_NaN());
    advance (1000);

    RecordingListener host (registry);
    send (cmd::undo);
    EXPECT_EQ (host.countSets (3), 1);
}

// One edit makes three events: begin, the first change (which opens the step) and end. Each event
// sets canUndo and then canRedo, which gives six records. Entry 0 is canUndo false at begin, entry
// 2 is canUndo true once the step opens, and entry 5 is canRedo false at end.
TEST_F (UndoFixture, FlagsAreSetWithNoSourceOnEveryGestureEventAndWhenAStepOpens)
{
    NaRecorder flags (registry, { ParamData::canUndo, ParamData::canRedo });
    edit (1, 0.3f);

    // Begin (nothing to undo yet), the first change (a step opens) and end: each sets both flags.
    ASSERT_EQ (flags.heard.size(), 6u);
    EXPECT_EQ (flags.heard[0].first, ParamData::canUndo);
    EXPECT_FALSE ((bool) flags.heard[0].second);
    EXPECT_EQ (flags.heard[2].first, ParamData::canUndo);
    EXPECT_TRUE ((bool) flags.heard[2].second);
    EXPECT_EQ (flags.heard[5].first, ParamData::canRedo);
    EXPECT_FALSE ((bool) flags.heard[5].second);
}

// A click with no value change, setting a value it already has, and a host touch without movement
// all leave 2 steps, index 0 and the pending redo intact.
TEST_F (UndoFixture, AGestureThatChangesNothingMakesNoStepAndKeepsRedo)
{
    edit (1, 0.5f);
    advance (1000);
    send (cmd::undo);
    ASSERT_TRUE (naBool (ParamData::canRedo));

    // A click on a control (begin and end only), one that sets the value it already has, and
    // the host touching a control without moving it.
    advance (1000);
    registry.beginParamGesture (&editor, 3);
    registry.endParamGesture (&editor, 3);
    advance (1000);
    edit (2, registry.getParamValue (2));
    advance (1000);
    // The host parameter as the gesture source checks that host-driven gestures follow the same
    // rule as editor gestures.
    auto* host = registry.getAutomatableParam (5).dawParameter;
    registry.beginParamGesture (host, 5);
    registry.setParamValue (host, 5, registry.getParamValue (5));
    registry.endParamGesture (host, 5);
    advance (1000);

    EXPECT_EQ (registry.undoManager.getNumSteps(), 2);
    EXPECT_EQ (registry.undoManager.getCurrentStepIndex(), 0);
    EXPECT_TRUE (naBool (ParamData::canRedo));

    send (cmd::redo);
    EXPECT_EQ (registry.getParamValue (1), 0.5f);

    // A group whose first gesture changed nothing opens its step with the change that follows.
    advance (1000);
    registry.beginParamGesture (&editor, 3);
    registry.endParamGesture (&editor, 3);
    advance (100);
    edit (3, 0.7f);
    EXPECT_EQ (registry.undoManager.getNumSteps(), 3);
    send (cmd::undo);
    EXPECT_EQ (registry.getParamValue (3), defaultOf (3));
    EXPECT_EQ (registry.getParamValue (1), 0.5f);
}

// Four steps are built: the start, the inputLevel edit on snapshot 0, the switch to snapshot 1
// (its recall included), and one group on snapshot 1. That group holds two overlapping gestures
// plus attack, which is set inside them without a gesture of its own.
TEST_F (UndoFixture, UndoAndRedoAcrossASnapshotSwitchKeepBothSnapshots)
{
    using namespace ParamData;
    // The snapshots parameter selects snapshot i at i/31, so 1/31 selects snapshot 1.
    const float snap1 = 1.0f / 31.0f;

    // Snapshot 0: one edit. Then switch to snapshot 1 (the recall joins the switch's step)
    // and edit three values there.
    edit (inputLevel, 0.3f);
    advance (1000);
    edit (snapshots, snap1);
    // The recall that follows a switch is delivered as a pending message, so it must be pumped
    // before the next edit.
    krtest::pumpPending();
    advance (1000);
    registry.beginParamGesture (&editor, inputLevel);
    registry.beginParamGesture (&editor, oddEngage);
    registry.setParamValue (&editor, inputLevel, 0.7f);
    registry.setParamValue (&editor, attack, 0.9f);
    registry.setParamValue (&editor, oddEngage, 1.0f);
    registry.endParamGesture (&editor, inputLevel);
    registry.endParamGesture (&editor, oddEngage);
    advance (1000);

    ASSERT_EQ (registry.undoManager.getNumSteps(), 4);
    const auto snapshot0 = snapshot (0);
    const auto snapshot1 = snapshot (1);
    EXPECT_EQ (snapshot0[inputLevel], 0.3f);
    EXPECT_EQ (snapshot1[inputLevel], 0.7f);
    EXPECT_TRUE ((bool) registry.preset.snapshotColorsEnable[1]);
    EXPECT_FALSE ((bool) registry.preset.snapshotColorsEnable[0]);

    // Back over the edits on snapshot 1, then over the switch.
    send (cmd::undo);
    send (cmd::undo);
    // Two undos reach snapshot 0 again. Its values come back unchanged, snapshot 1 keeps only what
    // the undone steps did not touch, and the step count and redo stay as they were.
    krtest::pumpPending();

    EXPECT_EQ (registry.preset.currentSnapshot, 0);
    EXPECT_EQ (registry.getParamValue (inputLevel), 0.3f);
    EXPECT_EQ (registry.getParamValue (snapshots), 0.0f);
    EXPECT_EQ (ownValues (snapshot (0)), ownValues (snapshot0)) << "snapshot 0 is what it was";
    EXPECT_EQ (snapshot (1)[inputLevel], defaultOf (inputLevel)) << "snapshot 1 lost only the undone edits";
    EXPECT_EQ (snapshot (1)[attack], defaultOf (attack));
    EXPECT_FALSE (naBool (colorsEnable));
    EXPECT_TRUE (naBool (canRedo)) << "no recall opened a new step";
    EXPECT_EQ (registry.undoManager.getNumSteps(), 4);

    // Forward again: both snapshots end as they were before the undos.
    send (cmd::redo);
    krtest::pumpPending();
    EXPECT_EQ (registry.preset.currentSnapshot, 1);
    send (cmd::redo);
    krtest::pumpPending();

    EXPECT_EQ (registry.preset.currentSnapshot, 1);
    EXPECT_EQ (snapshot (0), snapshot0);
    EXPECT_EQ (snapshot (1), snapshot1);
    EXPECT_FALSE (naBool (canRedo));
    EXPECT_TRUE (naBool (colorsEnable));

    // Every automatable parameter, both in the registry and on the host side, ends at snapshot 1's
    // stored value.
    for (int i = 0; i < numAutomatableParams; ++i)
    {
        EXPECT_EQ (registry.getParamValue (i), snapshot1[(size_t) i]) << paramName[i];
        EXPECT_EQ (plugin.getParameters()[i]->getValue(), snapshot1[(size_t) i]) << paramName[i];
    }
}

// The switch to snapshot 2 (2/31) and the release edit are two steps. After the edit is undone,
// snapshot 2 holds only defaults, as does snapshot 0. Undoing the switch therefore changes only
// the snapshots parameter, and that one change, in a gesture, is all the host hears.
TEST_F (UndoFixture, UndoOverASwitchSendsTheSnapshotFirstThenTheValuesThatDiffer)
{
    using namespace ParamData;
    edit (snapshots, 2.0f / 31.0f);
    krtest::pumpPending();
    advance (1000);
    edit (release, 0.25f);
    advance (1000);
    send (cmd::undo);   // back over the edit on snapshot 2

    RecordingListener host (registry);
    send (cmd::undo);   // back over the switch: all of snapshot 2 equals the defaults
    krtest::pumpPending();

    EXPECT_EQ (host.heard, withGesture (snapshots, 0.0f)) << "no recall follows";
    EXPECT_EQ (registry.preset.currentSnapshot, 0);
}
