#pragma once

#include <functional>

namespace krtest
{
/** Dispatches JUCE messages on the calling (message) thread for about ms milliseconds. */
void pumpMessages (int ms);

/** Dispatches messages until the condition holds or timeoutMs passes; returns the condition.
    The time-out only bounds a failure, so it is generous: sanitizers and a loaded machine are slow. */
bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 10000);

/** Dispatches every message that is queued now, without waiting. */
void pumpPending();
}
