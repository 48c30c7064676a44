/*
 * Drives JUCE's Linux event loop by hand on the calling thread: pumpPending drains what is queued,
 * and pumpUntil repeats that, checking the condition after each drain, until it holds or the
 * deadline passes.
 */
#include "MessagePump.h"

#include <juce_events/juce_events.h>

namespace juce
{
// JUCE's Linux event loop, as the VST 2 client's own message thread uses it.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace krtest
{
void pumpPending()
{
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

bool pumpUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    for (;;)
    {
        pumpPending();

        if (condition())
            return true;

        if (juce::Time::getMillisecondCounterHiRes() >= end)
            return false;

        // Sleeps between rounds so the wait does not spin a core.
        juce::Thread::sleep (1);
    }
}

void pumpMessages (int ms)
{
    pumpUntil ([] { return false; }, ms);
}
}
