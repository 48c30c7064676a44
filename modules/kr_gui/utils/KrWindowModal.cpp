#include "KrWindowModal.h"

namespace
{
template <typename Function>
void forEachModal (Function&& function)
{
    if (auto* mcm = juce::ModalComponentManager::getInstanceWithoutCreating())
        for (int i = 0; i < mcm->getNumModalComponents(); ++i)
            if (auto* m = mcm->getModalComponent (i); m != nullptr && function (*m))
                return;
}
}

KrWindowModalRules::KrWindowModalRules (juce::Component& s, juce::Component* w) : self (s), window (w) {}

KrWindowModalRules::~KrWindowModalRules() = default;

juce::Component* KrWindowModalRules::getOwnerWindow() const
{
    return window != nullptr ? window->getTopLevelComponent() : nullptr;
}

juce::Component* KrWindowModalRules::windowOf (const juce::Component* c)
{
    if (c == nullptr)
        return nullptr;

    for (auto* p = c; p != nullptr; p = p->getParentComponent())
        if (auto* rules = dynamic_cast<const KrWindowModalRules*> (p))
            return rules->getOwnerWindow();

    auto* top = c->getTopLevelComponent();
    auto* mcm = juce::ModalComponentManager::getInstanceWithoutCreating();
    return mcm != nullptr && mcm->isModal (top) ? nullptr : top;
}

bool KrWindowModalRules::letsThrough (const juce::Component* target)
{
    blockedTarget = const_cast<juce::Component*> (target);
    auto* own = getOwnerWindow();
    auto* targetsWindow = windowOf (target);

    if (target == nullptr || own == nullptr || targetsWindow == own)
        return false;

    // The front-most modal component of the target's own window decides, as JUCE's front one
    // would for a process of one window: one that holds the target lets it through.
    bool through = true;

    forEachModal ([&] (juce::Component& m) {
        if (&m == &self)
            return false;

        if (&m == target || m.isParentOf (target))
            return true;

        if (targetsWindow != nullptr && windowOf (&m) == targetsWindow)
        {
            through = false;
            return true;
        }

        return false;
    });

    if (through)
        blockedTarget = nullptr;

    return through;
}

bool KrWindowModalRules::handleInputAttempt()
{
    auto* target = blockedTarget.getComponent();
    blockedTarget = nullptr;
    auto* targetsWindow = windowOf (target);

    // A box of no window blocks every window, as JUCE's own: it comes forward.
    if (target == nullptr || targetsWindow == nullptr || getOwnerWindow() == nullptr || targetsWindow == getOwnerWindow())
        return false;

    // An attempt in another window that has a modal component of its own raises that one.
    forEachModal ([&] (juce::Component& m) {
        if (&m == &self || windowOf (&m) != targetsWindow)
            return false;

        if (auto* rules = dynamic_cast<KrWindowModalRules*> (&m))
            rules->raise ([&m] { m.toFront (true); });
        else
            m.toFront (true);

        m.getLookAndFeel().playAlertSound();
        return true;
    });

    return true;
}

void KrWindowModalRules::raise (const std::function<void()>& raising)
{
    const juce::ScopedValueSetter<bool> onPurpose (raisingOnPurpose, true);
    raising();
}

void KrWindowModalRules::broughtToFrontBy (juce::Component* focusedBefore)
{
    if (raisingOnPurpose)
        return;

    auto* own = getOwnerWindow();
    auto& desktop = juce::Desktop::getInstance();
    auto* pointed = desktop.findComponentAt (desktop.getMainMouseSource().getScreenPosition().roundToInt());

    const auto isOwn = [this, own] (juce::Component* c) { return c != nullptr && (c == &self || self.isParentOf (c) || windowOf (c) == own); };

    // A click on it or on its own window brings it forward, as JUCE does.
    if (juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown() && isOwn (pointed))
        return;

    // Otherwise another window's menu, box or dialog has just ended, and JUCE brings the
    // process's front modal component forward with the focus (JUCE grabs it once more after
    // this call). The window the user works in (the focused component's, else the one under
    // the pointer) gets it back once JUCE is done, if this one still has it: the same call
    // comes for its own window's mapping and restacking, which take no focus.
    auto* working = focusedBefore != nullptr ? focusedBefore : pointed;

    if (working == nullptr || isOwn (working) || windowOf (working) == nullptr)
        return;

    juce::MessageManager::callAsync ([me = juce::Component::SafePointer<juce::Component> (&self),
                                      to = juce::Component::SafePointer<juce::Component> (windowOf (working))] {
        auto* peer = me != nullptr ? me->getPeer() : nullptr;
        auto* toPeer = to != nullptr ? to->getPeer() : nullptr;

        if (peer != nullptr && toPeer != nullptr && peer->isFocused())
            toPeer->grabFocus();
    });
}
