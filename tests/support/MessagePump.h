#pragma once

#include <functional>

namespace krtest
{
/** Dispatches JUCE messages on the calling (message) thread for about ms milliseconds. */
void pumpMessages (int ms);

/** Dispatches messages until the condition holds or timeoutMs passes; returns the condition. */
bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 2000);

/** Dispatches every message that is queued now, without waiting. */
void pumpPending();
}
