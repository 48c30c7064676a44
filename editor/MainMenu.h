#pragma once

#include <kr_gui/kr_gui.h>
#include "editor/MenuComponent.h"
#include "plugin/PluginInstance.h"

/** The product's menu bar: its buttons send the instance's commands, their enabled states and
    the snapshot number follow the registry, the USB button follows the instance's connection
    (the units it lists and its link), and it owns the main pop-up menu (settings panel,
    presets, recall), the paste menu and the device selector.

    Message thread. While the window is open it is one of the instance's command listeners and
    takes showDeviceSelector. Registry calls from another thread are handed over. */
class MainMenu : public KrMainMenu,
                 public KrParamsManager::AutomatableParamListener,
                 public KrParamsManager::NonAutomatableParamListener,
                 public OlvexPluginInstance::ConnectionListener,
                 public CommandListener
{
public:
    enum MenuItem
    {
        settingsItem = 10,
        recallHardwareItem = 15,
        versionItem = 100,
        saveHiddenPresetItem = 300,
        savePresetFileItem = 301,
        loadPresetFileItem = 302
    };

    static inline const juce::Identifier saveHiddenPreset { "Save hidden preset" };
    static inline const juce::Identifier loadHiddenPreset { "Load hidden preset" };

    MainMenu (OlvexParamsManager& params, OlvexPluginInstance& processor);
    ~MainMenu() override;

    void openMenu() override;
    void menuClosed (int result) override;
    void openDeviceSelector() override;

    using KrParamsManager::AutomatableParamListener::paramValueChanged;
    void paramValueChanged (int index, float value) override;
    void nonAutomatableParamValueChanged (int index, juce::var value) override;
    void connectionListChanged() override;
    void linkStatusChanged (bool linked) override;
    bool commandListenerCallback (KrCommand* command) override;

    /** The main menu's items as openMenu builds them for these modifier keys. */
    std::unique_ptr<juce::PopupMenu> buildMainPopup (juce::ModifierKeys mods);

    /** What the main menu calls when it closes: menuClosed, unless this bar is gone by then. */
    std::function<void (int)> makeMenuResultCallback();

    /** The paste button's right click: a menu with "Paste to all snapshots". */
    void openPasteMenu();

    /** The device selector's two actions (the rows' buttons). */
    void connectTo (juce::int64 unitNumber);
    void disconnect();

    /** The device selector is on screen (as far as this bar has seen). */
    bool isDeviceSelectorOpen() const noexcept { return selectorShown.open; }

    /** The settings panel of the most recent main menu, while it exists. */
    MenuComponent* getSettingsPanel() const;

    OlvexParamsManager& params;
    OlvexPluginInstance& processor;
    std::unique_ptr<juce::PopupMenu> mainPopup;
    std::unique_ptr<juce::PopupMenu> deviceSelector;
    juce::LookAndFeel_V4 deviceSelectorLookAndFeel;
    std::unique_ptr<juce::PopupMenu> pastePopup;

    /** Shows a pop-up menu, asynchronously; the callback, when there is one, hears how it
        closed. Tests put their own here instead of opening windows. */
    using PopUpShower = std::function<void (juce::PopupMenu&, const juce::PopupMenu::Options&, std::function<void (int)>)>;
    PopUpShower showPopUp;

    /** The pop-ups' options, as last shown. */
    juce::PopupMenu::Options lastDeviceSelectorOptions, lastPasteOptions;

    /** Whether the user works in the host that holds this window now (the keyboard focus is in
        its window, or in a window of this process): the connect timer's selector waits for it.
        Tests put their own answer here. */
    std::function<bool()> isProcessInFront;

    /** The user dismissed the selector and the free units are still those it listed then: the
        connect timer's requests leave it closed. */
    bool isDeviceSelectorDismissed() const noexcept { return dismissedWithFreeUnits.has_value(); }

    class CustomMenuComponent;
    class DeviceComponent;

private:
    /** A pop-up this bar showed: the window the framework made for it, while it exists. */
    struct ShownWindow
    {
        juce::Component::SafePointer<juce::Component> window;
        /** The window's address, to compare once it is gone. */
        const void* windowKey = nullptr;
        int showing = 0;
        bool open = false;
    };

    void send (const juce::Identifier& id);
    void takeFocusForPopUp();
    void showDeviceSelector (bool userStarted);
    void show (juce::PopupMenu&, const juce::PopupMenu::Options&, ShownWindow MainMenu::*which,
               std::function<void (int)> closed);
    static void closeWindow (ShownWindow&);
    bool isAnyPopUpShowing() const;
    void closeDeviceSelector();
    void refreshFromRegistry();
    /** A mouse button is down in a window of this process, or a control's gesture runs: a menu
        opening now would end the drag. */
    bool isUserActing() const;
    std::vector<int> freeUnits() const;

    /** Every settings panel that may still exist: a closed menu deletes its panel a message
        later, and this bar detaches them from the registry when it goes first. */
    std::vector<juce::Component::SafePointer<MenuComponent>> settingsPanels;
    ShownWindow mainShown, pasteShown, selectorShown;
    /** The free units when the user last dismissed the selector; none once they changed. */
    std::optional<std::vector<int>> dismissedWithFreeUnits;
    KrMessageThreadHandOver handOver { [this] { refreshFromRegistry(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainMenu)
};

/** The main menu's settings item: the settings panel, 350 x 430. */
class MainMenu::CustomMenuComponent : public juce::PopupMenu::CustomComponent
{
public:
    explicit CustomMenuComponent (OlvexParamsManager& params);

    void getIdealSize (int& width, int& height) override;
    void resized() override;

    MenuComponent panel;
};

/** One row of the device selector: the unit's number and, when this instance may act on it,
    CONNECT or DISCONNECT. Clicking the row elsewhere does nothing. */
class MainMenu::DeviceComponent : public juce::PopupMenu::CustomComponent
{
public:
    DeviceComponent (MainMenu* owner, juce::int64 id, bool connected, bool enabled);

    void paint (juce::Graphics&) override;
    void resized() override;
    void getIdealSize (int& width, int& height) override;

    juce::String getText() const;

    /** CONNECT or DISCONNECT: the focused one answers space as it answers Return, as the
        menus' items do. */
    class RowButton : public juce::TextButton
    {
    public:
        bool keyPressed (const juce::KeyPress&) override;
    };

    juce::int64 id;
    bool connectedHere = false;
    RowButton button;
};
