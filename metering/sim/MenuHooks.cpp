// Test hooks of the simulated-units build: a pop-up menu over the history graph. Compiled into
// that build only.

#include "metering/sim/MenuHooks.h"
#include "metering/HistoryGraph.h"

#include <atomic>

#if ! KR_SIMULATED_UNITS
# error "This file belongs to the simulated-units build only"
#endif

namespace
{
std::atomic<int> menuOpen { 0 };

template <typename Type>
Type* findChild (juce::Component& parent)
{
    if (auto* found = dynamic_cast<Type*> (&parent))
        return found;

    for (auto* child : parent.getChildren())
        if (auto* found = findChild<Type> (*child))
            return found;

    return nullptr;
}

HistoryGraph* findHistoryGraph()
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i))
            if (auto* graph = findChild<HistoryGraph> (*c))
                return graph;

    return nullptr;
}
}

extern "C"
{
    KR_SIM_MENU_EXPORT int kr_sim_show_menu_over_history_graph()
    {
        juce::MessageManager::callAsync ([] {
            auto* graph = findHistoryGraph();

            if (graph == nullptr || ! graph->isShowing())
                return;

            // A menu is opened by a click in the window, which has the keyboard focus then; JUCE
            // closes a menu at once while none of its windows has it. Without a window manager
            // (Xvfb) nobody gives it: the window takes it, as the click would.
            auto* window = graph->getTopLevelComponent();
            window->setWantsKeyboardFocus (true);
            window->grabKeyboardFocus();

            juce::PopupMenu menu;
            menu.addItem (1, "Recall hardware settings");
            menu.addItem (2, "Save hidden preset");
            menu.addItem (3, "Load hidden preset");
            menuOpen = 1;

            const auto centre = graph->localPointToGlobal (graph->getLocalBounds().getCentre());
            menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({ centre.x, centre.y, 1, 1 }),
                                [] (int) { menuOpen = 0; });
        });

        return 1;
    }

    KR_SIM_MENU_EXPORT void kr_sim_dismiss_menus()
    {
        juce::MessageManager::callAsync ([] { juce::PopupMenu::dismissAllActiveMenus(); });
    }

    KR_SIM_MENU_EXPORT int kr_sim_menu_is_open()
    {
        return menuOpen.load();
    }
}
