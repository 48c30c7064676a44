#include "MainMenu.h"
#include "editor/Elements.h"
#include "resources/Resources.h"

MainMenu::CustomMenuComponent::CustomMenuComponent (OlvexParamsManager& p)
    : panel (p)
{
    addAndMakeVisible (panel);
}

void MainMenu::CustomMenuComponent::getIdealSize (int& width, int& height)
{
    width = 350;
    height = 430;
}

void MainMenu::CustomMenuComponent::resized()
{
    panel.setBounds (getLocalBounds());
}

//==============================================================================
MainMenu::DeviceComponent::DeviceComponent (MainMenu* owner, juce::int64 unitId, bool connected, bool enabled)
    : juce::PopupMenu::CustomComponent (false),
      id (unitId)
{
    button.setButtonText (connected ? "DISCONNECT" : "CONNECT");

    if (enabled)
        addAndMakeVisible (button);

    button.setEnabled (enabled);

    // The row lives in a pop-up window that can outlast the menu bar by a message.
    juce::Component::SafePointer<MainMenu> bar (owner);

    if (connected)
    {
        button.onClick = [bar] {
            if (auto* b = bar.getComponent())
                b->disconnect();
        };

        connectedHere = enabled;
    }
    else
    {
        button.onClick = [bar, unitId] {
            if (auto* b = bar.getComponent())
                b->connectTo (unitId);
        };
    }
}

bool MainMenu::DeviceComponent::RowButton::keyPressed (const juce::KeyPress& key)
{
    if (key.isKeyCode (juce::KeyPress::spaceKey))
        return juce::TextButton::keyPressed (juce::KeyPress (juce::KeyPress::returnKey));

    return juce::TextButton::keyPressed (key);
}

juce::String MainMenu::DeviceComponent::getText() const
{
    return "KR Olvex, connection ID: " + juce::String (id);
}

void MainMenu::DeviceComponent::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();

    if (isItemHighlighted())
    {
        juce::ColourGradient band (juce::Colour (0xff414141), 0.0f, 0.0f, juce::Colour (0xff1e1e1e), 0.0f, (float) h, false);
        band.addColour (0.5, juce::Colour (0xff282828));
        g.setGradientFill (band);
        g.fillRect (0, 2, w, h - 4);
    }

    g.setFont (juce::Font (14.0f));
    g.setColour (connectedHere ? juce::Colour (0xff0092ff) : juce::Colour (0xffb3b6bd));
    // The text ends a pixel before the button; one too wide is squeezed as the value
    // sliders' texts are, never cut short.
    const int right = button.isVisible() && button.getParentComponent() == this ? button.getX() - 1 : w;
    g.drawFittedText (getText(), 10, 0, juce::jmax (0, right - 10), h, juce::Justification::centredLeft, 1,
                      MouseOverSlider::minimumTextScale);
}

void MainMenu::DeviceComponent::resized()
{
    button.setBounds (getWidth() - 100, 2, 95, juce::jmax (0, getHeight() - 4));
}

void MainMenu::DeviceComponent::getIdealSize (int& width, int& height)
{
    width = 300;
    height = 25;
}

//==============================================================================
MainMenu::MainMenu (OlvexParamsManager& p, OlvexPluginInstance& instance)
    : KrMainMenu (Resources::createBoldTypeface()), params (p), processor (instance)
{
    showPopUp = [] (juce::PopupMenu& menu, const juce::PopupMenu::Options& options, std::function<void (int)> callback) {
        if (callback)
            menu.showMenuAsync (options, std::move (callback));
        else
            menu.showMenuAsync (options);
    };

    isProcessInFront = [this] { return KrHostKeys::isHostInFront (*this); };

    onSnapNoChanged = [this] (int n) { params.chooseSnapshot (this, n); };

    getButton (undoButton).onClick = [this] { send (Ids::krOlvex::undo); };
    getButton (redoButton).onClick = [this] { send (Ids::krOlvex::redo); };
    getButton (copyButton).onClick = [this] { send (Ids::krOlvex::copy); };
    getButton (resetButton).onClick = [this] { send (Ids::krOlvex::resetPreset); };
    // Only "Paste" has a use for the right button: its menu.
    getButton (pasteButton).acceptsRightClick = true;
    getButton (pasteButton).onClick = [this] {
        if (getButton (pasteButton).rightClick)
            openPasteMenu();
        else
            send (Ids::krOlvex::paste);
    };

    params.addParamListener (this, ParamData::snapshots, KrParamsManager::sendCurrentValue);

    for (auto index : { ParamData::canUndo, ParamData::canRedo, ParamData::canPaste })
        params.addNonAutomatableParamListener (this, index, KrParamsManager::sendCurrentValue);

    processor.addCommandListener (this);

    // The connection: the units and the link, from the first window on, whether or not the
    // instance has made a connect attempt yet.
    processor.addConnectionListener (this);
    linkStatusChanged (processor.isLinked());
    connectionListChanged();
}

MainMenu::~MainMenu()
{
    if (params.getNumAutomatableParams() > ParamData::snapshots)
        params.removeParamListener (this, ParamData::snapshots);

    for (auto index : { ParamData::canUndo, ParamData::canRedo, ParamData::canPaste })
        params.removeNonAutomatableParamListener (this, index);

    processor.removeCommandListener (this);
    processor.removeConnectionListener (this);

    // A panel deleted after the window (one message after its menu closed) must not reach
    // for a registry that may be gone by then.
    for (auto& panel : settingsPanels)
        if (auto* p = panel.getComponent())
            p->detachFromRegistry();

    // Only this bar's own pop-ups close with it: other windows' menus stay as they are.
    for (auto* shown : { &mainShown, &selectorShown, &pasteShown })
        closeWindow (*shown);

    deviceSelector.reset();

    if (pastePopup != nullptr)
    {
        pastePopup->setLookAndFeel (nullptr);
        pastePopup->clear();
        pastePopup.reset();
    }
}

void MainMenu::send (const juce::Identifier& id)
{
    processor.sendCommand (std::make_unique<KrCommand> (id));
}

std::unique_ptr<juce::PopupMenu> MainMenu::buildMainPopup (juce::ModifierKeys mods)
{
    auto menu = std::make_unique<juce::PopupMenu>();

    auto item = std::make_unique<CustomMenuComponent> (params);
    settingsPanels.erase (std::remove_if (settingsPanels.begin(), settingsPanels.end(),
                                          [] (auto& p) { return p.getComponent() == nullptr; }),
                          settingsPanels.end());
    settingsPanels.emplace_back (&item->panel);
    menu->addCustomItem (settingsItem, std::move (item), nullptr, {});

    menu->addSeparator();
    menu->addItem (saveHiddenPresetItem, "Save preset for Olvex 2.0 import...");

    if (mods.isShiftDown())
    {
        menu->addSeparator();
        menu->addItem (savePresetFileItem, "Save preset to file...");
        menu->addItem (loadPresetFileItem, "Load preset from file...");
    }

    menu->addSeparator();
    menu->addItem (recallHardwareItem, "Recall hardware settings");
    menu->addSeparator();
    menu->addItem (versionItem, "Plugin version: " + juce::String (JucePlugin_VersionString) + " build-09-17", false);
    return menu;
}

void MainMenu::takeFocusForPopUp()
{
    // The framework closes a pop-up menu at once while none of its windows has the keyboard
    // focus, which the window gives back to the host after each click. Only for openings the
    // user started or while the host is in front: no other program loses its focus.
    if (auto* peer = getPeer(); peer != nullptr && ! peer->isFocused())
        peer->grabFocus();
}

void MainMenu::show (juce::PopupMenu& menu, const juce::PopupMenu::Options& options, ShownWindow MainMenu::*which,
                     std::function<void (int)> closed)
{
    auto& shown = this->*which;
    closeWindow (shown);

    // The window's own look (the device selector has one of its own).
    if (which != &MainMenu::selectorShown)
        menu.setLookAndFeel (&getLookAndFeel());

    // The framework makes the menu's window and makes it modal before showMenuAsync returns:
    // the newest modal component is this menu's window, the one to close when this bar must.
    auto& modal = *juce::ModalComponentManager::getInstance();
    const int modalBefore = modal.getNumModalComponents();
    const int showing = ++shown.showing;
    shown.open = true;

    juce::Component::SafePointer<MainMenu> bar (this);

    showPopUp (menu, options, [bar, which, showing, &menu, options, closed = std::move (closed)] (int result) {
        // Closed by the framework, not by this bar (which counts a showing on when it closes
        // one): the user dismissed it, or another window's closing did.
        if (auto* b = bar.getComponent(); b != nullptr && (b->*which).showing == showing)
        {
            auto& s = b->*which;

            if (result == 0 && s.open && KrWindowClosings::wasEndedByWindowClosing (s.windowKey))
            {
                // Not this window's closing: the menu is still asked for.
                b->show (menu, options, which, closed);
                return;
            }

            const bool wasOpen = s.open;
            s.open = false;
            s.window = nullptr;
            s.windowKey = nullptr;

            if (which == &MainMenu::selectorShown && wasOpen)
                b->dismissedWithFreeUnits = b->freeUnits();
        }

        if (closed)
            closed (result);
    });

    if (modal.getNumModalComponents() > modalBefore)
    {
        shown.window = modal.getModalComponent (0);
        shown.windowKey = shown.window.getComponent();
        KrHostKeys::opened (*shown.window, *this);
    }
}

void MainMenu::closeWindow (ShownWindow& shown)
{
    shown.open = false;
    ++shown.showing;

    if (auto* w = shown.window.getComponent())
    {
        // What the menu does when it is dismissed, for this one window only.
        w->setLookAndFeel (nullptr);
        w->exitModalState (0);
        w->setVisible (false);
    }

    shown.window = nullptr;
    shown.windowKey = nullptr;
}

bool MainMenu::isAnyPopUpShowing() const
{
    // A menu or box of any window in this process, which a selector on top would cover.
    return mainShown.open || pasteShown.open || selectorShown.open
        || juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0;
}

std::function<void (int)> MainMenu::makeMenuResultCallback()
{
    juce::Component::SafePointer<MainMenu> bar (this);

    return [bar] (int result) {
        if (auto* b = bar.getComponent())
            b->menuClosed (result);
    };
}

MenuComponent* MainMenu::getSettingsPanel() const
{
    return settingsPanels.empty() ? nullptr : settingsPanels.back().getComponent();
}

void MainMenu::openMenu()
{
    const auto mods = juce::ModifierKeys::currentModifiers;
    mainPopup = buildMainPopup (mods);
    takeFocusForPopUp();

    show (*mainPopup, juce::PopupMenu::Options().withTargetComponent (&getButton (menuButton)), &MainMenu::mainShown,
          makeMenuResultCallback());
}

void MainMenu::menuClosed (int result)
{
    switch (result)
    {
        case recallHardwareItem: send (Ids::krOlvex::revertHardwareSettings); break;
        case saveHiddenPresetItem:
        case savePresetFileItem: send (saveHiddenPreset); break;
        case loadPresetFileItem: send (loadHiddenPreset); break;
        default: break;
    }
}

void MainMenu::openPasteMenu()
{
    if (pastePopup != nullptr)
    {
        closeWindow (pasteShown);
        pastePopup->setLookAndFeel (nullptr);
        pastePopup->clear();
        pastePopup.reset();
    }

    pastePopup = std::make_unique<juce::PopupMenu>();

    juce::Component::SafePointer<MainMenu> bar (this);
    juce::PopupMenu::Item item ("Paste to all snapshots");
    item.itemID = 1;
    item.action = [bar] {
        if (auto* b = bar.getComponent())
            b->send (Ids::krOlvex::pasteToAll);
    };
    pastePopup->addItem (std::move (item));

    takeFocusForPopUp();
    lastPasteOptions = juce::PopupMenu::Options().withTargetComponent (&getButton (pasteButton));
    show (*pastePopup, lastPasteOptions, &MainMenu::pasteShown, nullptr);
}

//==============================================================================
void MainMenu::openDeviceSelector()
{
    showDeviceSelector (true);
}

void MainMenu::showDeviceSelector (bool userStarted)
{
    const auto units = processor.getUnits();
    const bool refreshing = selectorShown.open;

    if (deviceSelector == nullptr)
    {
        deviceSelector = std::make_unique<juce::PopupMenu>();
        deviceSelectorLookAndFeel.setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff303030));
        deviceSelectorLookAndFeel.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff1e1e1e));
        deviceSelector->setLookAndFeel (&deviceSelectorLookAndFeel);
    }
    else
    {
        closeWindow (selectorShown);
        deviceSelector->clear();
    }

    using Status = OlvexPluginInstance::UnitRow;
    int itemId = 0;

    for (const auto& row : units)
    {
        const bool connected = row.status == Status::connected;
        const bool enabled = row.status == Status::free || (connected && row.heldHere);

        // The item's result is never used (the rows do not trigger the menu), and a unit
        // number can be 0, which is no valid result: the rows are numbered instead.
        deviceSelector->addCustomItem (++itemId, std::make_unique<DeviceComponent> (this, row.id, connected, enabled),
                                       nullptr, {});
    }

    // An open selector that follows the list stays open: closing its window may have sent the
    // focus to the root window, where it belongs to no program.
    if (! userStarted && ! refreshing && ! isProcessInFront())
        return;   // the user works in another program; a later request shows it

    takeFocusForPopUp();

    lastDeviceSelectorOptions = juce::PopupMenu::Options().withTargetComponent (&getUsbButton());

    // Only a menu with rows is shown.
    show (*deviceSelector, lastDeviceSelectorOptions, &MainMenu::selectorShown, nullptr);
    selectorShown.open = itemId > 0;
}

void MainMenu::closeDeviceSelector()
{
    closeWindow (selectorShown);

    if (deviceSelector != nullptr)
        deviceSelector->clear();
}

void MainMenu::connectTo (juce::int64 unitNumber)
{
    // A unit gone meanwhile is not connected, and the held link stays: the selector, if still
    // open, shows the list as it is now.
    if (! processor.connectToUnit (unitNumber))
    {
        if (selectorShown.open)
            showDeviceSelector (false);

        return;
    }

    closeDeviceSelector();
}

void MainMenu::disconnect()
{
    processor.disconnectUnit();
    closeDeviceSelector();
}

std::vector<int> MainMenu::freeUnits() const
{
    std::vector<int> free;

    for (const auto& row : processor.getUnits())
        if (row.status == OlvexPluginInstance::UnitRow::free)
            free.push_back (row.id);

    std::sort (free.begin(), free.end());
    return free;
}

bool MainMenu::isUserActing() const
{
    if (juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown() || juce::Desktop::getInstance().getNumDraggingMouseSources() > 0)
        return true;

    for (int i = 0; i < params.getNumAutomatableParams(); ++i)
        if (params.getGestureCount (i) > 0)
            return true;

    return false;
}

//==============================================================================
void MainMenu::paramValueChanged (int index, float value)
{
    if (index != ParamData::snapshots || ! handOver.mayTouchComponents())
        return;

    setSnapNo (kr::snapshotNumberFromValue (value));
}

void MainMenu::nonAutomatableParamValueChanged (int index, juce::var value)
{
    if (! handOver.mayTouchComponents())
        return;

    const bool b = (bool) value;

    switch (index)
    {
        case ParamData::canUndo: getButton (undoButton).setEnabled (b); break;
        case ParamData::canRedo: getButton (redoButton).setEnabled (b); break;
        case ParamData::canPaste: getButton (pasteButton).setEnabled (b); break;
        default: break;
    }
}

void MainMenu::refreshFromRegistry()
{
    if (params.isAutomatableIndex (ParamData::snapshots))
        paramValueChanged (ParamData::snapshots, params.getParamValue (ParamData::snapshots));

    for (auto index : { ParamData::canUndo, ParamData::canRedo, ParamData::canPaste })
        if (params.isNonAutomatableIndex (index))
            nonAutomatableParamValueChanged (index, params.getNonAutomatableParamValue (index));
}

void MainMenu::linkStatusChanged (bool linked)
{
    getUsbButton().setConnected (linked);
}

void MainMenu::connectionListChanged()
{
    const auto units = processor.getUnits();
    getUsbButton().setDevicesAvailable (! units.empty());

    // A dismissal holds for the free units it saw; other units make the timer's request count again.
    if (dismissedWithFreeUnits.has_value() && *dismissedWithFreeUnits != freeUnits())
        dismissedWithFreeUnits.reset();

    // An open selector follows the list: a unit plugged, unplugged, probed or taken.
    if (selectorShown.open)
        showDeviceSelector (false);
}

bool MainMenu::commandListenerCallback (KrCommand* command)
{
    if (command == nullptr || command->id != Ids::krOlvex::showDeviceSelector)
        return false;

    // The connect timer asks every second while the user has not chosen. A selector that is
    // open already stays as it is, so that it does not close under the user's pointer, and one
    // would cover any other menu or box open now; nor does it open in the middle of a drag,
    // which the menu would end. The command is taken, the next tick asks again. Once the user
    // has dismissed it, only other free units bring it back by itself (the USB icon blinks).
    if (! isAnyPopUpShowing() && ! isUserActing() && ! isDeviceSelectorDismissed())
        showDeviceSelector (false);

    return true;
}
