#include "KrWindowClosings.h"

#include <algorithm>

namespace KrWindowClosings
{
namespace
{
    std::vector<const void*>& ended()
    {
        static std::vector<const void*> list;
        return list;
    }

    int& pendingClears()
    {
        static int n = 0;
        return n;
    }
}

std::vector<juce::Component*> modalNow()
{
    std::vector<juce::Component*> now;

    if (auto* mcm = juce::ModalComponentManager::getInstanceWithoutCreating())
        for (int i = 0; i < mcm->getNumModalComponents(); ++i)
            now.push_back (mcm->getModalComponent (i));

    return now;
}

void noteEnded (const std::vector<juce::Component*>& before)
{
    // The last window closed: the client's own message thread has taken over, and no window is
    // left whose menus or boxes would open again.
    if (! juce::MessageManager::existsAndIsCurrentThread())
        return;

    auto* mcm = juce::ModalComponentManager::getInstanceWithoutCreating();
    bool any = false;

    for (auto* c : before)
    {
        if (mcm != nullptr && mcm->isModal (c))
            continue;

        ended().push_back (c);
        any = true;
    }

    if (! any)
        return;

    // The framework's modal callbacks were queued when the components were ended, before this:
    // the notes last until they have run, and no later component at a reused address finds them.
    ++pendingClears();
    juce::MessageManager::callAsync ([] {
        if (--pendingClears() == 0)
            ended().clear();
    });
}

bool wasEndedByWindowClosing (const void* component)
{
    const auto& list = ended();
    return component != nullptr && std::find (list.begin(), list.end(), component) != list.end();
}
}
