#pragma once

#include <vector>

/** The menus, boxes and dialogs that JUCE's VST 2 client ended because a window closed.

    When any instance's window closes, the client dismisses every pop-up menu of the process and
    ends whatever is modal, the other windows' included. The module's entry point notes what it
    ended; a window's own menu or box that finds itself among them was not closed for it and
    opens again. Message thread only. */
namespace KrWindowClosings
{
/** The components modal now (menus, boxes, dialogs), to hand to noteEnded after the closing. */
std::vector<juce::Component*> modalNow();

/** Notes which of `before` are no longer modal, until the messages already queued (the
    framework's modal callbacks among them) have been handled. Nothing once the calling thread
    is no longer the message thread (the client's own took over when the last window closed). */
void noteEnded (const std::vector<juce::Component*>& before);

/** True when the component at this address was ended by a window's closing. The address is
    only compared: a menu's window is gone by the time its callback asks. */
bool wasEndedByWindowClosing (const void* component);
}
