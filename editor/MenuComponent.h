#pragma once

#include <kr_gui/kr_gui.h>
#include "plugin/ParamsManager.h"
// The kinds of row the panel is made of, for those who look at its rows.
#include "editor/SettingComponent.h"
#include "editor/DoubleSettingComponent.h"
#include "editor/TickSettingComponent.h"
#include "editor/MultipleSettingComponent.h"
#include "editor/SliderSettingComponent.h"
#include "editor/ScreenSelectorButton.h"

/** The settings panel of the main pop-up menu: the meter views' display settings, written
    straight into the registry. Message thread only.

    The pop-up menu deletes its items a message after it closes, which can be after the window
    and its registry are gone: the owner then calls detachFromRegistry first, and a detached
    panel neither writes nor unregisters. */
class MenuComponent : public juce::Component,
                      public KrParamsManager::NonAutomatableParamListener
{
public:
    explicit MenuComponent (OlvexParamsManager& params);
    ~MenuComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void nonAutomatableParamValueChanged (int index, juce::var value) override;

    /** Leaves the registry's listener lists and stops writing to it. */
    void detachFromRegistry();
    bool isAttached() const noexcept { return params != nullptr; }

    /** The row that edits the given value, or nullptr. */
    SettingComponent* findRow (int paramIndex) const;

    static constexpr int registeredValues[] = { 1, 2, 3, 4, 34, 5, 6, 7, 8, 9, 10, 11, 12, 13 };

    OlvexParamsManager* params;
    juce::OwnedArray<SettingComponent> generalSettings;
    juce::OwnedArray<ScreenSelectorButton> screenSelectors;
    juce::OwnedArray<SettingComponent> limiterMeterSettings, kMeterSettings, historyGraphSettings;

private:
    static void takeNoKeyboardFocus (juce::Component&);
    void refreshSections();
    void refreshFromRegistry();
    std::array<juce::OwnedArray<SettingComponent>*, 3> sections();

    KrMessageThreadHandOver handOver { [this] { refreshFromRegistry(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MenuComponent)
};
