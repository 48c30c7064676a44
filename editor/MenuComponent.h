#pragma once

#include <kr_gui/kr_gui.h>
#include "plugin/ParamsManager.h"

/** One row of the settings panel: a caption on the left half, one or two controls on the right.
    A user's change goes out through onValueChange; setNewValue shows a registry value without
    calling it. */
class SettingComponent : public juce::Component
{
public:
    SettingComponent (const juce::String& label, int paramIndex);

    void paint (juce::Graphics&) override;
    void resized() override;

    virtual void setNewValue (juce::var value) = 0;

    juce::String label;
    int paramIndex;
    float labelProportion = 0.5f;
    juce::OwnedArray<juce::Component> controls;
    std::function<void (int, juce::var)> onValueChange;

protected:
    void send (juce::var value);
};

/** Two buttons of which exactly one is on: 0 for the first, 1 for the second. */
class DoubleSettingComponent : public SettingComponent
{
public:
    DoubleSettingComponent (const juce::String& label, int paramIndex, const juce::String& firstText, const juce::String& secondText);

    void setNewValue (juce::var value) override;

    juce::TextButton& first() { return *static_cast<juce::TextButton*> (controls[0]); }
    juce::TextButton& second() { return *static_cast<juce::TextButton*> (controls[1]); }
};

/** One tick box: 0 or 1. */
class TickSettingComponent : public SettingComponent,
                             private juce::Button::Listener
{
public:
    TickSettingComponent (const juce::String& label, int paramIndex);
    ~TickSettingComponent() override;

    void setNewValue (juce::var value) override;

    juce::ToggleButton& tick() { return *static_cast<juce::ToggleButton*> (controls[0]); }

private:
    void buttonClicked (juce::Button*) override;
};

/** A combo box: the chosen item's position from 0. */
class MultipleSettingComponent : public SettingComponent,
                                 private juce::ComboBox::Listener
{
public:
    MultipleSettingComponent (const juce::String& label, int paramIndex, const juce::StringArray& items);
    ~MultipleSettingComponent() override;

    void setNewValue (juce::var value) override;

    juce::ComboBox& box() { return *static_cast<juce::ComboBox*> (controls[0]); }

private:
    void comboBoxChanged (juce::ComboBox*) override;
};

/** A horizontal slider from 100 to 500 in whole steps. */
class SliderSettingComponent : public SettingComponent,
                               private juce::Slider::Listener
{
public:
    SliderSettingComponent (const juce::String& label, int paramIndex);
    ~SliderSettingComponent() override;

    void setNewValue (juce::var value) override;

    juce::Slider& slider() { return *static_cast<juce::Slider*> (controls[0]); }

private:
    void sliderValueChanged (juce::Slider*) override;
};

/** The small triangle that opens or closes a section. */
class ExtraShapeButton : public juce::ShapeButton
{
public:
    ExtraShapeButton();
    juce::MouseCursor getMouseCursor() override;
};

/** Chooses one meter view and heads its section, which its opener shows or hides. */
class ScreenSelectorButton : public juce::TextButton,
                             private juce::Button::Listener
{
public:
    explicit ScreenSelectorButton (const juce::String& name);
    ~ScreenSelectorButton() override;

    void resized() override;

    bool isOpen() const noexcept { return openerButton.getToggleState(); }

    ExtraShapeButton openerButton;
    juce::Path openShape, closedShape;
    std::function<void()> onOpenerClick;

private:
    void buttonClicked (juce::Button*) override;
};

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
    void refreshSections();
    void refreshFromRegistry();
    std::array<juce::OwnedArray<SettingComponent>*, 3> sections();

    KrMessageThreadHandOver handOver { [this] { refreshFromRegistry(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MenuComponent)
};
