/*
 * Keeps a bounded list of full copies of the automatable values and a cursor into it. A gesture
 * event after a pause marks a group as pending; that group's first real change copies the current
 * step into a new one, and every change is written into whichever step is current.
 */
#include "UndoManager.h"

#include <cmath>

OlvexUndoManager::OlvexUndoManager (KrParamsManager& paramsToUse)
    : params (paramsToUse), lastGestureMs (clock())
{
    // One more than the limit: a new step is appended before the oldest is dropped.
    steps.reserve ((size_t) maxSteps + 1);
    steps.emplace_back();
}

OlvexUndoManager::~OlvexUndoManager()
{
    while (! steps.empty())
        steps.pop_back();
}

void OlvexUndoManager::setDefault (int index, float value)
{
    if (index >= 0 && index < ParamData::numAutomatableParams)
        steps.front().values[(size_t) index] = value;
}

void OlvexUndoManager::paramValueChanged (int index, float value)
{
    if (index < 0 || index >= ParamData::numAutomatableParams)
        return;

    const auto stored = steps[(size_t) currentStep].values[(size_t) index];
    // Any NaN, stored or new, counts as a change.
    const bool changes = std::isnan (stored) || std::isnan (value) || stored != value;

    // The step of a gesture group opens with its first real change: a click that changes
    // nothing leaves the history, Redo included, as it was.
    if (changes && stepPending && ! applying
        && (activeGestures > 0 || (juce::int64) clock() - (juce::int64) lastGestureMs <= (juce::int64) groupMs))
        openStep();

    // Written whether or not a step opened, so the current step follows the live values.
    steps[(size_t) currentStep].values[(size_t) index] = value;
}

void OlvexUndoManager::openStep()
{
    stepPending = false;
    // Opening a step discards every redo step beyond the cursor.
    steps.erase (steps.begin() + currentStep + 1, steps.end());

    // With maxSteps 33, a full history of 33 steps at step 32 grows to 34 at step 33, then drops
    // the oldest, ending at 33 steps at step 32 again.
    const bool full = (int) steps.size() >= maxSteps;
    steps.push_back (steps[(size_t) currentStep]);
    ++currentStep;

    if (full)
    {
        steps.erase (steps.begin());
        --currentStep;
    }

    publishFlags();
}

void OlvexUndoManager::paramGestureChanged (int, bool starting)
{
    if (applying)
        return;

    const auto now = clock();

    // Only a gesture with none open, after more than groupMs since the last one, starts a group;
    // nested or quick events join the current one.
    if (activeGestures == 0 && (juce::int64) now - (juce::int64) lastGestureMs > (juce::int64) groupMs)
        stepPending = true;

    lastGestureMs = now;
    activeGestures += starting ? 1 : -1;
    publishFlags();
}

bool OlvexUndoManager::moveCurrentStep (int delta)
{
    const auto target = currentStep + delta;

    if (delta == 0 || target < 0 || target >= (int) steps.size())
        return false;

    currentStep = target;
    // A pending group is dropped, so later changes need a fresh gesture group to open a step.
    stepPending = false;
    return true;
}

void OlvexUndoManager::publishFlags()
{
    params.setNonAutomatableParamValue (nullptr, ParamData::canUndo, juce::var (canUndo()));
    params.setNonAutomatableParamValue (nullptr, ParamData::canRedo, juce::var (canRedo()));
}
