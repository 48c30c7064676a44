#pragma once

#include <kr_core/kr_core.h>
#include "ParamData.h"

#include <array>
#include <functional>
#include <vector>

/** The undo history of the 19 automatable values.

    Every change is written into the current step; a gesture event after a pause of more than
    groupMs with no gesture open starts a new group, so a burst of gestures from any source
    (editor, host, unit, paste, recall) becomes one step. The group's step opens with its first
    change of a value: a group that changes nothing makes no step and keeps the redo steps. The registry applies undo
    and redo (see OlvexParamsManager); while it does, gesture events are ignored so that
    applying never creates steps.

    Threading: called only by the registry, so on the message thread or under the
    message-manager lock.
*/
class OlvexUndoManager : public KrParamsManager::AutomatableParamListener
{
public:
    struct UndoSnapshot
    {
        std::array<float, ParamData::numAutomatableParams> values {};
    };

    /** params is where "CAN UNDO" and "CAN REDO" are set. */
    explicit OlvexUndoManager (KrParamsManager& params);
    ~OlvexUndoManager() override;

    using KrParamsManager::AutomatableParamListener::paramGestureChanged;
    using KrParamsManager::AutomatableParamListener::paramValueChanged;
    void paramValueChanged (int index, float value) override;
    void paramGestureChanged (int index, bool starting) override;

    /** Writes a parameter's default into the first step; done while the parameters are built. */
    void setDefault (int index, float value);

    bool canUndo() const noexcept { return currentStep > 0; }
    bool canRedo() const noexcept { return currentStep + 1 < (int) steps.size(); }

    /** Moves to the step before (-1) or after (+1); false, changing nothing, at either end. */
    bool moveCurrentStep (int delta);

    const UndoSnapshot& getCurrentStep() const noexcept { return steps[(size_t) currentStep]; }
    int getCurrentStepIndex() const noexcept { return currentStep; }
    int getNumSteps() const noexcept { return (int) steps.size(); }

    /** Sets "CAN UNDO" and "CAN REDO", with no source, from the current position. */
    void publishFlags();

    /** Marks the time while a step is applied, so that its gesture events are ignored. */
    struct ScopedApplying
    {
        explicit ScopedApplying (OlvexUndoManager& u) : undo (u) { undo.applying = true; }
        ~ScopedApplying() { undo.applying = false; }
        OlvexUndoManager& undo;
    };

    /** The millisecond clock of the grouping window; replaceable so tests need not sleep. */
    std::function<juce::uint32()> clock = [] { return juce::Time::getApproximateMillisecondCounter(); };

    static constexpr int defaultGroupMs = 500;
    static constexpr int defaultMaxSteps = 33;

private:
    void openStep();

    KrParamsManager& params;
    const int groupMs = defaultGroupMs;
    const int maxSteps = defaultMaxSteps;
    int activeGestures = 0;
    bool applying = false;
    int currentStep = 0;
    bool stepPending = false;   ///< a gesture group has started and has changed nothing yet
    juce::uint32 lastGestureMs;
    std::vector<UndoSnapshot> steps;

    JUCE_DECLARE_NON_COPYABLE (OlvexUndoManager)
};
