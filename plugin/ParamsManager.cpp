/*
 * Every automatable set is mirrored into the current snapshot's row. A change of SNAPSHOTS posts a
 * recall that replays the new row with gestures. Undo steps are replayed either in place or after
 * selecting their own snapshot. Meter frames feed the four history rings, and the text functions
 * build each parameter's display from its clamped normalised value.
 */
#include "ParamsManager.h"

namespace
{
// All products and sums below are single precision on purpose: the texts are defined by
// float arithmetic with truncation.
juce::String onOffText (float v)
{
    // 0.5 itself reads OFF; only values above it read ON.
    return v > 0.5f ? "ON" : "OFF";
}

juce::String decibelText (float x, bool plusSign)
{
    return (plusSign ? "+" : "") + kr::formatOneDecimal ((double) x) + " dB";
}

juce::String inputLevelText (float v)
{
    // 0.5 gives +10.0 dB; 0 gives 0.0 dB with no sign, since the plus shows only above 0.
    return decibelText (v * 20.0f, v > 0.0f);
}

juce::String outputLevelText (float v)
{
    // 0.75 is 0.0 dB with no sign, 1 gives +5.0 dB and 0 gives -15.0 dB.
    return decibelText (v * 20.0f - 15.0f, v > 0.75f);
}

juce::String attackText (float v)
{
    return kr::formatOneDecimal ((double) (v * 250.0f)) + " ms";
}

juce::String releaseText (float v)
{
    // Truncated rather than rounded: 0.5 gives 650 ms.
    return juce::String (kr::truncToIntClamped (v * 1300.0f, 0, 1300)) + " ms";
}

juce::String clipperAmountText (float v)
{
    // The + 0.5 rounds to the nearest percent: 0.06 gives 6.5, truncated to 6 %.
    return juce::String (kr::truncToIntClamped (v * 100.0f + 0.5f, 0, 100)) + " %";
}

juce::String widthText (float v)
{
    // Runs from -8.0 dB at 0 to +8.0 dB at 1.
    return decibelText (v * 16.0f - 8.0f, v > 0.5f);
}

juce::String percentStepText (float v)
{
    // Values below 0.025 would round to 0 %, so they read 1 %. The others round to the nearest 5
    // %, as 0.45 → 9.5 → 9 → 45 %.
    if ((double) v < 0.025)
        return "1 %";

    return juce::String (kr::truncToIntClamped (v * 20.0f + 0.5f, 0, 20) * 5) + " %";
}

const char* const frequencyList = "35\n45\n56\n67\n83\n100\n130\n160\n200\n300\n440\n560\n700\n900\n1050\n"
                                  "1250\n1500\n2000\n3000\n4000\n5000\n6000\n7000\n8500\n10000\n11500\n"
                                  "13500\n15000\n17000\n19000\n21000\n23000";

juce::String frequencyText (float v)
{
    // Split once on first use; the 32 lines are then read by index.
    static const juce::StringArray lines = juce::StringArray::fromLines (frequencyList);
    const auto last = lines.size() - 1;
    const auto position = kr::truncToIntClamped (v * (float) last, 0, last);
    return lines[position] + " Hz";
}

juce::String snapshotNumberText (float v)
{
    // Shown one-based, so snapshot 0 reads 1.
    return juce::String (kr::snapshotNumberFromValue (v) + 1);
}

template <juce::String (*format) (float)>
juce::String clamped (float v)
{
    return format (kr::clampUnit (v));
}
}

OlvexParamsManager::OlvexParamsManager (OlvexPluginInstance& pluginToUse)
    : plugin (pluginToUse), undoManager (*this), preset (*this)
{
}

OlvexParamsManager::~OlvexParamsManager()
{
    // Cancelled first, so a posted recall cannot run on a manager being torn down. The undo
    // listeners added for each automatable parameter at construction are removed after it.
    cancelPendingUpdate();

    for (int i = 0; i < getNumAutomatableParams(); ++i)
        removeParamListener (&undoManager, i);
}

void OlvexParamsManager::setDefaultInSnapshotsAndUndo (int index, float value)
{
    // Fills every snapshot row and the undo default, so recalling a snapshot that was never edited
    // gives back the defaults.
    preset.setInAllSnapshots (index, value);
    undoManager.setDefault (index, value);
}

void OlvexParamsManager::setColorsEnableOfAllSnapshots (const juce::var& value)
{
    for (auto& entry : preset.snapshotColorsEnable)
        entry = value;
}

//==============================================================================
void OlvexParamsManager::setParamValue (AutomatableParamListener* source, int index, float value)
{
    using namespace ParamData;

    if (! isAutomatableIndex (index))
        return;

    // The base call stores the value and notifies before the snapshot row is written.
    KrParamsManager::setParamValue (source, index, value);

    // The value as it stands after the listeners: one of them may have set it again.
    const auto current = getParamValue (index);

    // Indices 0 to 17 go into the current snapshot's row under the data lock, which the host's
    // state calls also take.
    if (index < snapshots)
    {
        {
            const std::lock_guard<std::mutex> sl (getDataLock());
            preset.getCurrent()[(size_t) index] = current;
        }

        // COLORS ENABLE follows the two engages: it is true while either reads above 0.5, and
        // false once both are off.
        if (index == oddEngage || index == evenEngage)
            setNonAutomatableParamValue (nullptr, colorsEnable,
                                         juce::var (getParamValue (oddEngage) > 0.5f || getParamValue (evenEngage) > 0.5f));
    }
    else if (index == snapshots)
    {
        int previous = 0, selected = 0;

        {
            const std::lock_guard<std::mutex> sl (getDataLock());
            // Read and written under one lock, so a state call cannot change the selection in
            // between.
            previous = preset.currentSnapshot.load();
            selected = kr::snapshotNumberFromValue (current);
            preset.currentSnapshot = selected;
            // Every row holds the same SNAPSHOTS value.
            preset.setInAllSnapshots (snapshots, current);
        }

        // Only a change posts a recall, so setting the same snapshot again leaves the parameters
        // alone. The recall runs later on the message thread, outside this set.
        if (selected != previous)
            triggerAsyncUpdate();
    }
}

void OlvexParamsManager::postRecall()
{
    triggerAsyncUpdate();
}

void OlvexParamsManager::beginParamGesture (AutomatableParamListener* source, int index)
{
    KrParamsManager::beginParamGesture (source, index);
}

void OlvexParamsManager::endParamGesture (AutomatableParamListener* source, int index)
{
    KrParamsManager::endParamGesture (source, index);
}

void OlvexParamsManager::setNonAutomatableParamValue (NonAutomatableParamListener* source, int index, juce::var value)
{
    if (index == ParamData::meterFrameNo && isNonAutomatableIndex (index))
        appendToHistories();   // before the store, so listeners of the frame number find the new entries
    else if (index == ParamData::colorsEnable && isNonAutomatableIndex (index))
        preset.snapshotColorsEnable[(size_t) preset.currentSnapshot] = value;

    KrParamsManager::setNonAutomatableParamValue (source, index, std::move (value));
}

//==============================================================================
void OlvexParamsManager::appendToHistories()
{
    using namespace ParamData;

    // The var is read as a double, then narrowed to float.
    const auto reading = [this] (int index) { return (float) (double) getNonAutomatableParamValue (index); };

    historyBuffers[gainReduction].append (reading (meterGrL));
    historyBuffers[clip].append (reading (meterClip));
    // Levels are stored negated: -20 dBFS goes in as 20, just as silentLevel holds -144 as 144.
    historyBuffers[rmsLevel].append (-reading (meterRmsL));
    historyBuffers[peakLevel].append (-reading (meterPeakL));
}

void OlvexParamsManager::getHistoryBuffer (HistoryBufferType type, float* destination, int count) const noexcept
{
    // Any int outside 0..3 is refused before it indexes the array.
    if (type < 0 || type >= numHistoryBuffers)
        return;

    historyBuffers[(size_t) type].copyNewest (destination, count);
}

//==============================================================================
void OlvexParamsManager::setWithGesture (int index, float value)
{
    // Wraps a single set in its own gesture, with no source.
    beginParamGesture (nullptr, index);
    setParamValue (nullptr, index, value);
    endParamGesture (nullptr, index);
}

void OlvexParamsManager::handleAsyncUpdate()
{
    recallCurrentSnapshot();
}

void OlvexParamsManager::chooseSnapshot (AutomatableParamListener* source, int n)
{
    beginParamGesture (source, ParamData::snapshots);
    // Snapshot n maps onto 0..1 in 31 steps: n 31 gives 1.0, and n 5 gives about 0.161.
    setParamValue (source, ParamData::snapshots, (float) n / 31.0f);
    endParamGesture (source, ParamData::snapshots);
}

void OlvexParamsManager::recallCurrentSnapshot()
{
    const auto n = (size_t) preset.currentSnapshot.load();

    // Copies taken first: the sets below rewrite the row, and the sets of ODD/EVEN ENGAGE
    // overwrite the stored "COLORS ENABLE", which must win at the end.
    OlvexPreset::Values values;

    {
        const std::lock_guard<std::mutex> sl (getDataLock());
        values = preset.snapshots[n];
    }

    const auto storedColorsEnable = preset.snapshotColorsEnable[n];

    // Indices 0 to 17 only; SNAPSHOTS keeps the selection that led to this recall.
    for (int i = 0; i < ParamData::snapshots; ++i)
        setWithGesture (i, values[(size_t) i]);

    setNonAutomatableParamValue (nullptr, ParamData::colorsEnable, storedColorsEnable);
}

//==============================================================================
bool OlvexParamsManager::commandListenerCallback (KrCommand* command)
{
    // A null command is not handled, and neither is any id outside the five below.
    if (command == nullptr)
        return false;

    namespace cmd = Ids::krOlvex;
    const auto& id = command->id;

    if (id == cmd::copy)
        copy();
    else if (id == cmd::paste)
        paste (false);
    else if (id == cmd::pasteToAll)
        paste (true);
    else if (id == cmd::undo)
        applyUndoStep (-1);
    else if (id == cmd::redo)
        applyUndoStep (1);
    else
        return false;

    return true;
}

void OlvexParamsManager::copy()
{
    // Values 0 to numValues − 1 are taken from the parameters; paste later uses only indices 0 to
    // 17.
    for (int i = 0; i < OlvexPreset::numValues; ++i)
        preset.clipboard[(size_t) i] = getParamValue (i);

    preset.clipboardValid = true;
    // CAN PASTE tells the views that the clipboard now holds values.
    setNonAutomatableParamValue (nullptr, ParamData::canPaste, juce::var (true));
}

void OlvexParamsManager::paste (bool toAllSnapshots)
{
    // Nothing happens until a copy has filled the clipboard.
    if (! preset.clipboardValid)
        return;

    // The selected snapshot is never pasted: slot 18 stays as it is everywhere.
    for (int i = 0; i < ParamData::snapshots; ++i)
    {
        const auto v = preset.clipboard[(size_t) i];
        beginParamGesture (nullptr, i);

        if (toAllSnapshots)
        {
            const std::lock_guard<std::mutex> sl (getDataLock());
            // Each value goes into every row first; the set below then writes the current row
            // again and notifies.
            preset.setInAllSnapshots (i, v);
        }

        setParamValue (nullptr, i, v);
        endParamGesture (nullptr, i);
    }
}

void OlvexParamsManager::applyUndoStep (int delta)
{
    using namespace ParamData;

    // When moveCurrentStep returns false, nothing is set and no flags are published.
    if (! undoManager.moveCurrentStep (delta))
        return;

    // A copy: the sets below write into the current step as they go.
    const auto target = undoManager.getCurrentStep().values;

    const auto differs = [this, &target] (int i) {
        const auto a = target[(size_t) i], b = getParamValue (i);
        // NaN compares unequal to everything, so a NaN on either side always counts as differing
        // and is sent.
        return std::isnan (a) || std::isnan (b) || a != b;
    };

    {
        const OlvexUndoManager::ScopedApplying applying (undoManager);
        const auto targetSnapshot = kr::snapshotNumberFromValue (target[snapshots]);

        // Compared with the selection as it stands now: equal means the step can be applied in
        // place.
        if (targetSnapshot == preset.currentSnapshot)
        {
            // Only differing values are sent, so an unchanged parameter opens no gesture.
            for (int i = 0; i < numAutomatableParams; ++i)
                if (differs (i))
                    setWithGesture (i, target[(size_t) i]);
        }
        else
        {
            // The step belongs to another snapshot. Selecting it first makes the restored
            // values land in that snapshot instead of overwriting the one being left. The
            // recall that the selection posts would only send the same values again, and its
            // gestures would open a new step and throw the redo steps away, so it is dropped;
            // its last act, restoring the snapshot's own "COLORS ENABLE", is done here.
            const auto storedColorsEnable = preset.snapshotColorsEnable[(size_t) targetSnapshot];

            if (differs (snapshots))
                setWithGesture (snapshots, target[snapshots]);

            for (int i = 0; i < snapshots; ++i)
                if (differs (i))
                    setWithGesture (i, target[(size_t) i]);

            // Values that were not sent because they equal the old snapshot's still belong here.
            {
                const std::lock_guard<std::mutex> sl (getDataLock());

                for (int i = 0; i < snapshots; ++i)
                    preset.snapshots[(size_t) targetSnapshot][(size_t) i] = target[(size_t) i];
            }

            cancelPendingUpdate();
            setNonAutomatableParamValue (nullptr, colorsEnable, storedColorsEnable);
        }
    }

    // The flags are published once, after every set.
    undoManager.publishFlags();
}

KrDawParameter::TextFunction OlvexParamsManager::getFloatToTextFunction (int index)
{
    using namespace ParamData;

    switch (index)
    {
        case engage:
        case iRelease:
        case clippingEngage:
        case msProcessing:
        case oddEngage:
        case evenEngage:
            return clamped<onOffText>;
        case inputLevel: return clamped<inputLevelText>;
        case outputLevel: return clamped<outputLevelText>;
        case attack: return clamped<attackText>;
        case release: return clamped<releaseText>;
        case veltrix: return clamped<clipperAmountText>;
        case width: return clamped<widthText>;
        case oddDrive:
        case oddAmount:
        case evenDrive:
        case evenAmount:
            return clamped<percentStepText>;
        case oddFrequency:
        case evenFrequency:
            return clamped<frequencyText>;
        case snapshots: return clamped<snapshotNumberText>;
        // Indices outside the set get an empty text.
        default: return [] (float) { return juce::String(); };
    }
}
