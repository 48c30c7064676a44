#pragma once

#include <kr_core/kr_core.h>
#include "ParamData.h"
#include "HistoryBuffers.h"
#include "UndoManager.h"
#include "Preset.h"

class OlvexPluginInstance;

/** The product's registry: the parameters, plus the 32 snapshots with their clipboard, the undo
    history and the four meter histories.

    Every automatable change is written into the current snapshot; "SNAPSHOTS" (index 18) names
    the current snapshot, and naming another one recalls it on the next message, with gestures
    and no source so that the host, the unit and the views all follow. Takes the commands
    copy, paste, pasteToAll, undo and redo.

    Threading: like KrParamsManager, the message thread's; the host's state calls share only
    the snapshots, the current snapshot number and the saved settings with it, under the data
    lock. The recall is posted through the AsyncUpdater, whose trigger is safe from any thread.
    The history rings carry their own spin flags.
*/
class OlvexParamsManager : public KrParamsManager,
                           public CommandListener,
                           private juce::AsyncUpdater
{
public:
    explicit OlvexParamsManager (OlvexPluginInstance& pluginToUse);
    ~OlvexParamsManager() override;

    /** The value-to-text function of an automatable parameter. Every text is computed in
        single precision; values outside 0..1 (or NaN) read as the nearest end of the range. */
    static KrDawParameter::TextFunction getFloatToTextFunction (int index);

    void setParamValue (AutomatableParamListener* source, int index, float value) override;
    void beginParamGesture (AutomatableParamListener* source, int index) override;
    void endParamGesture (AutomatableParamListener* source, int index) override;
    void setNonAutomatableParamValue (NonAutomatableParamListener* source, int index, juce::var value) override;

    bool commandListenerCallback (KrCommand* command) override;

    // int underneath: a caller's unknown type (any int) is a value of it, and refused below.
    enum HistoryBufferType : int
    {
        gainReduction = 0,
        clip = 1,
        rmsLevel = 2,
        peakLevel = 3,
        numHistoryBuffers
    };

    /** Copies the newest min (count, 500) entries of one history, oldest first, to
        destination[0] on. An unknown type, a count of 0 or less, or a null destination copies
        nothing. */
    void getHistoryBuffer (HistoryBufferType type, float* destination, int count) const noexcept;

    /** Direct access for readers that follow the ring's protocol themselves. */
    const HistoryRing& getHistoryRing (HistoryBufferType type) const noexcept { return historyBuffers[(size_t) type]; }

    /** While the parameters are built: a default goes into every snapshot and the first undo
        step. After the non-automatable values exist: every snapshot takes "COLORS ENABLE". */
    void setDefaultInSnapshotsAndUndo (int index, float value);
    void setColorsEnableOfAllSnapshots (const juce::var& value);

    /** Chooses snapshot n (0 to 31) as a user does: "SNAPSHOTS" set to n/31 inside one gesture
        of its own, the source not called back. */
    void chooseSnapshot (AutomatableParamListener* source, int n);

    /** Recalls the current snapshot now: what the posted recall does on its message. */
    void recallCurrentSnapshot();

    bool isRecallPending() const noexcept { return isUpdatePending(); }

    /** Recalls the current snapshot on the next message (after a load changed the selection). */
    void postRecall();

    OlvexPluginInstance& plugin;

private:
    void handleAsyncUpdate() override;
    void paste (bool toAllSnapshots);
    void copy();
    void applyUndoStep (int delta);
    void setWithGesture (int index, float value);
    void appendToHistories();

    // Unwritten level entries mean silence, not 0 dBFS: a graph opened before the first
    // frames shows no full-scale line.
    std::array<HistoryRing, (size_t) numHistoryBuffers> historyBuffers { HistoryRing (0.0f), HistoryRing (0.0f),
                                                                         HistoryRing (HistoryRing::silentLevel),
                                                                         HistoryRing (HistoryRing::silentLevel) };

public:
    OlvexUndoManager undoManager;
    OlvexPreset preset;

private:
    JUCE_DECLARE_NON_COPYABLE (OlvexParamsManager)
};
