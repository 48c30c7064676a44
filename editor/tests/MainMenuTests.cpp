/*
 * Exercises MainMenu, the bar across the top of the editor, against a real OlvexPluginInstance and
 * its parameter registry. The fixture builds a 752 by 25 bar, records every popup it shows into
 * shown, and registers a CommandRecorder on the instance. commandsAfter clears that recorder, runs
 * an action, delivers the queued commands and returns their ids. Registry flags drive button
 * state, and the snapshot arrows write parameter values inside a gesture. Several tests destroy
 * the bar or the instance first to check that late callbacks, popup actions and the settings panel
 * then do nothing.
 */
#include "editor/tests/MenuTestSupport.h"
#include "support/Rendering.h"
#include "plugin/tests/PluginInstanceTestAccess.h"
#include "resources/Resources.h"

#include <thread>

using namespace menutest;

namespace
{
// Reference colours for enabled and disabled bar content, compared against what the bar actually
// renders.
const MainMenuColours colours;

struct MainMenuTest : ::testing::Test
{
    MainMenuTest()
    {
        menu = std::make_unique<MainMenu> (params, plugin);
        menu->setBounds (0, 0, 752, 25);
        // Each popup the bar shows is recorded with its menu, target component and close callback,
        // so tests can inspect it and close it by hand.
        recordPopUps (*menu, shown);
        plugin.addCommandListener (&commands);   // asked before the menu bar
    }

    ~MainMenuTest() override
    {
        // The bar goes before its command listener is removed, and pumpPending then delivers
        // whatever was posted on the way while the instance and registry still exist.
        menu.reset();
        plugin.removeCommandListener (&commands);
        krtest::pumpPending();
    }

    // Commands reach listeners only when deliverCommands runs, so the returned ids are exactly
    // those the action queued.
    std::vector<juce::String> commandsAfter (const std::function<void()>& action)
    {
        commands.ids.clear();
        action();
        deliverCommands (plugin);
        return commands.ids;
    }

    juce::Colour contentColour (juce::Component& button)
    {
        // Renders the whole bar on black and takes the brightest pixel inside the button, which is
        // its icon or text.
        const auto image = renderOnBlack (*menu);
        return krtest::brightest (image, button.getBounds());
    }

    OlvexPluginInstance plugin;
    // Initialised from plugin, which is declared above it and so is constructed first.
    OlvexParamsManager& params = PluginInstanceTestAccess::params (plugin);
    CommandRecorder commands;
    std::vector<ShownPopUp> shown;
    // Held by pointer so a test can destroy the bar while the instance lives on.
    std::unique_ptr<MainMenu> menu;
};

/** Records what parameter 18's other listeners hear, with the source. */
struct SnapshotsRecorder : KrParamsManager::AutomatableParamListener
{
    void paramValueChanged (AutomatableParamListener* source, int, float value) override
    {
        // The value is formatted to six decimals so events can be compared as strings; sources
        // stays parallel to events.
        events.push_back ("set " + juce::String (value, 6));
        sources.push_back (source);
    }

    void paramGestureChanged (AutomatableParamListener* source, int, bool starting) override
    {
        events.push_back (starting ? "begin" : "end");
        sources.push_back (source);
    }

    std::vector<juce::String> events;
    std::vector<AutomatableParamListener*> sources;
};
}

TEST_F (MainMenuTest, LayoutOfTheBarAt752By25)
{
    auto& m = *menu;
    // Menu and USB buttons are 25-pixel squares; 722 + 25 = 747 leaves 5 pixels on the right.
    EXPECT_EQ (m.getButton (MainMenu::menuButton).getBounds(), juce::Rectangle<int> (0, 0, 25, 25));
    EXPECT_EQ (m.getButton (MainMenu::usbButton).getBounds(), juce::Rectangle<int> (722, 0, 25, 25));

    // Text buttons are their text's width at height 15 plus 10; the group is centred.
    for (auto* b : { &m.snapshotLabel, static_cast<MenuBarTextButton*> (&m.getButton (MainMenu::copyButton)),
                     static_cast<MenuBarTextButton*> (&m.getButton (MainMenu::pasteButton)),
                     static_cast<MenuBarTextButton*> (&m.getButton (MainMenu::resetButton)) })
    {
        EXPECT_EQ (b->getWidth(), b->getContentWidthForHeight (15.0f) + 10) << b->text;
        EXPECT_NEAR (b->font.getHeight(), 15.0f, 1e-3f);
    }

    const int left = m.getButton (MainMenu::undoButton).getX();
    const int right = 752 - m.getButton (MainMenu::resetButton).getRight();
    // Centring may leave the group one pixel off when the remaining width is odd.
    EXPECT_LE (std::abs (left - right), 1) << left << " " << right;

    // From undo to Reset: undo, redo, gap, label, arrows around the number, gap, Copy, Paste, gap, Reset.
    EXPECT_EQ (m.getButton (MainMenu::redoButton).getX(), left + 25);
    // Undo and redo take 25 pixels each, 50 in all, followed by the 20-pixel gap.
    EXPECT_EQ (m.snapshotLabel.getX(), left + 50 + 20);
    EXPECT_EQ (m.previousButton.getX(), m.snapshotLabel.getRight());
    EXPECT_EQ (m.snapNoLabel.getBounds(), juce::Rectangle<int> (m.previousButton.getRight(), 0, 25, 25));
    EXPECT_EQ (m.nextButton.getX(), m.snapNoLabel.getRight());
    EXPECT_EQ (m.getButton (MainMenu::copyButton).getX(), m.nextButton.getRight() + 20);
    EXPECT_EQ (m.getButton (MainMenu::pasteButton).getX(), m.getButton (MainMenu::copyButton).getRight());
    EXPECT_EQ (m.getButton (MainMenu::resetButton).getX(), m.getButton (MainMenu::pasteButton).getRight() + 20);

    // Icon heights: menu 17.5, undo and redo 18.75 (or as wide as the square allows), arrows 10.
    auto iconOf = [] (MenuBarButton& b) { return static_cast<MenuBarShapeButton&> (b).getShape().getBounds(); };
    EXPECT_NEAR (iconOf (m.getButton (MainMenu::menuButton)).getHeight(), 17.5f, 0.01f);
    EXPECT_NEAR (iconOf (m.previousButton).getWidth(), 10.0f, 0.01f);   // wider than high: the square's width
    EXPECT_NEAR (iconOf (m.getButton (MainMenu::undoButton)).getWidth(), 18.75f, 0.01f);
    // The shape is in button coordinates, so it is moved by the button's x of 722 before checking
    // that it lies within the button.
    EXPECT_TRUE (m.getButton (MainMenu::usbButton).getBounds().toFloat().contains (iconOf (m.getButton (MainMenu::usbButton)) + juce::Point<float> (722.0f, 0.0f)));
}

TEST_F (MainMenuTest, TheBarsTextsAreInTheEmbeddedBoldTypeface)
{
    // The reference bold typeface comes from the embedded resources; both name and style must
    // match.
    const auto bold = Resources::createBoldTypeface();

    for (auto* b : { &menu->snapshotLabel, &menu->snapNoLabel, static_cast<MenuBarTextButton*> (&menu->getButton (MainMenu::copyButton)),
                     static_cast<MenuBarTextButton*> (&menu->getButton (MainMenu::pasteButton)),
                     static_cast<MenuBarTextButton*> (&menu->getButton (MainMenu::resetButton)) })
    {
        EXPECT_EQ (b->font.getTypefaceName(), bold->getName()) << b->text;
        EXPECT_EQ (b->font.getTypefaceStyle(), bold->getStyle()) << b->text;
    }
}

TEST_F (MainMenuTest, TheMainPopUpsItemsWithAndWithoutShift)
{
    struct Expected
    {
        int id;
        const char* text;
        bool separator;
        bool enabled;
    };
    const char* version = "Plugin version: 1.2.9 build-09-17";

    // The settings entry has empty text because it shows a custom component; the version entry is
    // disabled.
    const std::vector<Expected> plain {
        { MainMenu::settingsItem, "", false, true },
        { 0, "", true, true },
        { 300, "Save preset for Olvex 2.0 import...", false, true },
        { 0, "", true, true },
        { 15, "Recall hardware settings", false, true },
        { 0, "", true, true },
        { 100, version, false, false },
    };

    auto withShift = plain;
    // Inserting at index 3 puts a separator and the two file items right after item 300, before
    // the separator that precedes item 15.
    withShift.insert (withShift.begin() + 3, { { 0, "", true, true }, { 301, "Save preset to file...", false, true }, { 302, "Load preset from file...", false, true } });

    for (const auto& [mods, expected] : { std::pair { juce::ModifierKeys(), plain },
                                          std::pair { juce::ModifierKeys (juce::ModifierKeys::shiftModifier), withShift } })
    {
        // The modifiers are passed in, so no key state has to be faked here.
        const auto popup = menu->buildMainPopup (mods);
        const auto items = itemsOf (*popup);
        ASSERT_EQ (items.size(), expected.size());

        for (size_t i = 0; i < items.size(); ++i)
        {
            SCOPED_TRACE (i);
            EXPECT_EQ (items[i]->isSeparator, expected[i].separator);

            // Separators have no id, text or enabled state worth checking.
            if (expected[i].separator)
                continue;

            EXPECT_EQ (items[i]->itemID, expected[i].id);
            EXPECT_EQ (items[i]->text, juce::String (expected[i].text));
            EXPECT_EQ (items[i]->isEnabled, expected[i].enabled);
            EXPECT_FALSE (items[i]->isTicked);
        }

        // The settings panel, 350 x 430, triggers its item like an ordinary one.
        auto* custom = dynamic_cast<MainMenu::CustomMenuComponent*> (items[0]->customComponent.get());
        ASSERT_NE (custom, nullptr);
        int w = 0, h = 0;
        custom->getIdealSize (w, h);
        EXPECT_EQ (w, 350);
        EXPECT_EQ (h, 430);
        EXPECT_TRUE (custom->isTriggeredAutomatically());
        custom->setSize (350, 430);
        // Sizing the custom item lays the panel over its whole area.
        EXPECT_EQ (custom->panel.getBounds(), juce::Rectangle<int> (0, 0, 350, 430));
    }
}

TEST_F (MainMenuTest, EachChosenItemSendsItsCommand)
{
    // Dismissal (0), the settings entry and the version entry send nothing; both save items send
    // the same command.
    const std::pair<int, std::vector<juce::String>> cases[] = {
        { 0, {} },   // dismissed
        { MainMenu::settingsItem, {} },
        { MainMenu::versionItem, {} },
        { 15, { "revertHardwareSettings" } },
        { 300, { "Save hidden preset" } },
        { 301, { "Save hidden preset" } },
        { 302, { "Load hidden preset" } },
    };

    for (const auto& [result, expected] : cases)
        EXPECT_EQ (commandsAfter ([&, chosen = result] { menu->makeMenuResultCallback() (chosen); }), expected) << result;
}

TEST_F (MainMenuTest, AMenuThatClosesAfterTheBarIsGoneDoesNothing)
{
    // The callback is taken while the bar exists and called after it is destroyed; it must then
    // send nothing.
    auto callback = menu->makeMenuResultCallback();
    menu.reset();
    EXPECT_TRUE (commandsAfter ([&] { callback (15); }).empty());
}

TEST_F (MainMenuTest, TheSettingsPanelOutlivingTheWindowLeavesTheRegistryAlone)
{
    // A window of its own instance, so that its registry can go before the panel does.
    auto other = std::make_unique<OlvexPluginInstance>();
    auto& otherParams = PluginInstanceTestAccess::params (*other);
    // metersView's listener count before this bar exists, the baseline for the panel's
    // registration.
    const auto listenersBefore = otherParams.getNonAutomatableParam (ParamData::metersView).listeners.size();

    auto bar = std::make_unique<MainMenu> (otherParams, *other);
    bar->setBounds (0, 0, 752, 25);
    // Opening the menu creates the settings panel, which registers as one more metersView
    // listener.
    bar->openMenu();

    juce::Component::SafePointer<MenuComponent> panel (bar->getSettingsPanel());
    ASSERT_NE (panel.getComponent(), nullptr);
    EXPECT_TRUE (panel->isAttached());
    EXPECT_EQ (otherParams.getNonAutomatableParam (ParamData::metersView).listeners.size(), listenersBefore + 1);

    // Destroying the bar detaches the panel and drops its listener even though the panel itself
    // lives on.
    bar.reset();
    ASSERT_NE (panel.getComponent(), nullptr) << "the closed menu deletes its items a message later";
    EXPECT_FALSE (panel->isAttached());
    EXPECT_EQ (otherParams.getNonAutomatableParam (ParamData::metersView).listeners.size(), listenersBefore);

    // The instance goes first, then the panel: it touches nothing of the registry.
    other.reset();
    // The SafePointer turns null once the panel is deleted; pumpUntil runs the message loop until
    // then, after the instance has gone.
    EXPECT_TRUE (krtest::pumpUntil ([&] { return panel.getComponent() == nullptr; }));
}

TEST_F (MainMenuTest, PasteLeftClickSendsPasteRightClickOffersPasteToAll)
{
    // A null source notifies every listener, the bar included, which enables Paste.
    params.setNonAutomatableParamValue (nullptr, ParamData::canPaste, juce::var (true));
    auto& paste = menu->getButton (MainMenu::pasteButton);
    ASSERT_TRUE (paste.isEnabled());

    EXPECT_EQ (commandsAfter ([&] { clickWith (paste, juce::ModifierKeys::leftButtonModifier); }),
               (std::vector<juce::String> { "paste" }));

    // A right click only shows the popup and sends no command.
    EXPECT_TRUE (commandsAfter ([&] { clickWith (paste, juce::ModifierKeys::rightButtonModifier); }).empty());
    ASSERT_NE (menu->pastePopup, nullptr);
    const auto items = itemsOf (*menu->pastePopup);
    ASSERT_EQ (items.size(), 1u);
    EXPECT_EQ (items[0]->text, juce::String ("Paste to all snapshots"));
    EXPECT_NE (items[0]->itemID, 0);
    // The options record the Paste button as target, so the popup opens at it.
    EXPECT_EQ (menu->lastPasteOptions.getTargetComponent(), &paste);
    ASSERT_EQ (shown.size(), 1u);
    EXPECT_EQ (shown[0].menu, menu->pastePopup.get());
    EXPECT_EQ (shown[0].target, &paste);
    // Its closing only tells the bar the menu is gone: the item's action does the work.
    ASSERT_TRUE (shown[0].closed);
    EXPECT_TRUE (commandsAfter ([&] { shown[0].closed (1); }).empty());

    // The menu runs the chosen item's action after it has gone.
    EXPECT_EQ (commandsAfter ([&] { items[0]->action(); }), (std::vector<juce::String> { "pasteToAll" }));

    // A second right click replaces the menu.
    clickWith (paste, juce::ModifierKeys::rightButtonModifier);
    // The action is copied out before the bar is destroyed; running it afterwards sends nothing.
    auto action = itemsOf (*menu->pastePopup)[0]->action;
    menu.reset();
    EXPECT_TRUE (commandsAfter ([&] { action(); }).empty()) << "nothing once the bar is gone";
}

TEST_F (MainMenuTest, UndoRedoAndPasteFollowTheirFlagsInStateAndColour)
{
    // Each pair links a registry flag to the button it enables; sends gives the command each
    // enabled button sends.
    const std::pair<int, int> flags[] = {
        { ParamData::canUndo, MainMenu::undoButton },
        { ParamData::canRedo, MainMenu::redoButton },
        { ParamData::canPaste, MainMenu::pasteButton },
    };

    const std::map<int, juce::String> sends { { MainMenu::undoButton, "undo" }, { MainMenu::redoButton, "redo" }, { MainMenu::pasteButton, "paste" } };

    for (const auto& [flag, index] : flags)
    {
        SCOPED_TRACE (index);
        auto& button = menu->getButton (index);

        params.setNonAutomatableParamValue (nullptr, flag, juce::var (false));
        EXPECT_FALSE (button.isEnabled());
        // The brightest pixel in the button must be near the disabled colour, and a click on it
        // must send nothing.
        EXPECT_TRUE (krtest::near (contentColour (button), colours.disabled)) << contentColour (button).toDisplayString (true);
        EXPECT_TRUE (commandsAfter ([&] { clickWith (button, juce::ModifierKeys::leftButtonModifier); }).empty());

        params.setNonAutomatableParamValue (nullptr, flag, juce::var (true));
        EXPECT_TRUE (button.isEnabled());
        EXPECT_TRUE (krtest::near (contentColour (button), colours.normal)) << contentColour (button).toDisplayString (true);
        EXPECT_EQ (commandsAfter ([&] { clickWith (button, juce::ModifierKeys::leftButtonModifier); }),
                   (std::vector<juce::String> { sends.at (index) }));
    }

    // Copy and Reset are always enabled.
    EXPECT_EQ (commandsAfter ([&] { clickWith (menu->getButton (MainMenu::copyButton), juce::ModifierKeys::leftButtonModifier); }),
               (std::vector<juce::String> { "copy" }));
    EXPECT_EQ (commandsAfter ([&] { clickWith (menu->getButton (MainMenu::resetButton), juce::ModifierKeys::leftButtonModifier); }),
               (std::vector<juce::String> { "resetPreset" }));
}

TEST_F (MainMenuTest, ArrowsStepTheSnapshotInsideAGestureWithTheBarAsSource)
{
    SnapshotsRecorder recorder;
    // The recorder listens to the snapshots parameter beside the bar, so it hears the bar's own
    // writes.
    params.addParamListener (&recorder, ParamData::snapshots, KrParamsManager::registerOnly);

    EXPECT_EQ (menu->snapNoLabel.text, "1");
    clickWith (menu->previousButton, juce::ModifierKeys::leftButtonModifier);
    EXPECT_EQ (menu->snapNoLabel.text, "1");
    // Previous at snapshot 1 still writes 0 inside a begin/end gesture, even though the value
    // stays the same.
    EXPECT_EQ (recorder.events, (std::vector<juce::String> { "begin", "set 0.000000", "end" })) << "sent even when it stays";

    // Snapshots map onto 0 to 1 in steps of 1/31: 4/31 is index 4, shown as "5", and next writes
    // 5/31.
    params.setParamValue (nullptr, ParamData::snapshots, 4.0f / 31.0f);
    EXPECT_EQ (menu->snapNoLabel.text, "5");
    recorder.events.clear();
    recorder.sources.clear();
    clickWith (menu->nextButton, juce::ModifierKeys::leftButtonModifier);
    EXPECT_EQ (menu->snapNoLabel.text, "6");
    EXPECT_EQ (recorder.events, (std::vector<juce::String> { "begin", "set " + juce::String (5.0f / 31.0f, 6), "end" }));

    for (auto* source : recorder.sources)
        EXPECT_EQ (source, static_cast<KrParamsManager::AutomatableParamListener*> (menu.get()));

    // 1.0 is index 31, shown as "32"; next at the end leaves it there.
    params.setParamValue (nullptr, ParamData::snapshots, 1.0f);
    EXPECT_EQ (menu->snapNoLabel.text, "32");
    clickWith (menu->nextButton, juce::ModifierKeys::leftButtonModifier);
    EXPECT_EQ (menu->snapNoLabel.text, "32");

    // Values out of range show the nearest end.
    menu->paramValueChanged (ParamData::snapshots, -0.5f);
    EXPECT_EQ (menu->snapNoLabel.text, "1");
    menu->paramValueChanged (ParamData::snapshots, 2.0f);
    EXPECT_EQ (menu->snapNoLabel.text, "32");

    // The snapshot label calls its hook, if set.
    int toggles = 0;
    // A click before the hook is set does nothing; after setting it, one click counts once.
    clickWith (menu->snapshotLabel, juce::ModifierKeys::leftButtonModifier);
    menu->onSnapshotsButtonClicked = [&] { ++toggles; };
    clickWith (menu->snapshotLabel, juce::ModifierKeys::leftButtonModifier);
    EXPECT_EQ (toggles, 1);

    params.removeParamListener (&recorder, ParamData::snapshots);
}

TEST_F (MainMenuTest, TheBarTakesShowDeviceSelectorOnlyWhileItExists)
{
    // Added to other before the bar, so the bar is asked first and later sees only what the bar
    // lets through.
    CommandRecorder later;   // registered before the bar: asked after it
    later.takeAll = true;
    auto other = std::make_unique<OlvexPluginInstance>();
    other->addCommandListener (&later);

    auto bar = std::make_unique<MainMenu> (PluginInstanceTestAccess::params (*other), *other);
    bar->isProcessInFront = [] { return true; };
    const auto& listeners = other->getCommandListeners();
    // The bar registers itself at the back of the list, the position that is asked first.
    EXPECT_EQ (listeners.back(), bar.get());

    other->sendCommand (std::make_unique<KrCommand> (Ids::krOlvex::showDeviceSelector));
    deliverCommands (*other);
    // showDeviceSelector is consumed by the bar, which opens the device selector at the USB
    // button.
    EXPECT_TRUE (later.ids.empty()) << "taken by the bar";
    ASSERT_NE (bar->deviceSelector, nullptr);
    EXPECT_EQ (bar->lastDeviceSelectorOptions.getTargetComponent(), &bar->getUsbButton());

    other->sendCommand (std::make_unique<KrCommand> (Ids::krOlvex::undo));
    deliverCommands (*other);
    EXPECT_EQ (later.ids, (std::vector<juce::String> { "undo" })) << "other commands go on";

    bar.reset();
    // Destroying the bar removes only itself, leaving later once and last.
    EXPECT_EQ (std::count (listeners.begin(), listeners.end(), &later), 1);
    EXPECT_EQ (listeners.back(), &later);

    later.ids.clear();
    other->sendCommand (std::make_unique<KrCommand> (Ids::krOlvex::showDeviceSelector));
    deliverCommands (*other);
    EXPECT_EQ (later.ids, (std::vector<juce::String> { "showDeviceSelector" }));
    other->removeCommandListener (&later);
}

TEST_F (MainMenuTest, FlagsArrivingOnAnotherThreadAreShownFromTheMessageThread)
{
    params.setNonAutomatableParamValue (nullptr, ParamData::canUndo, juce::var (false));
    ASSERT_FALSE (menu->getButton (MainMenu::undoButton).isEnabled());

    // The registry's value changes (as a state load on the host's thread would), and the call
    // arrives on a thread that does not own the message thread.
    params.setNonAutomatableParamValue (menu.get(), ParamData::canUndo, juce::var (true));
    // The listener is called directly on a new thread, which is joined before checking.
    std::thread other ([&] { menu->nonAutomatableParamValueChanged (ParamData::canUndo, juce::var (true)); });
    other.join();

    EXPECT_FALSE (menu->getButton (MainMenu::undoButton).isEnabled()) << "nothing touched on the other thread";
    // pumpUntil runs the message loop until the update posted from the other thread enables the
    // button.
    EXPECT_TRUE (krtest::pumpUntil ([&] { return menu->getButton (MainMenu::undoButton).isEnabled(); }));
}

TEST_F (MainMenuTest, TheMenuButtonOpensTheMenuForTheShiftKeyAndItsChoiceIsSent)
{
    // currentModifiers is global, so it is saved here and restored after the loop.
    const auto savedModifiers = juce::ModifierKeys::currentModifiers;

    for (const bool shift : { false, true })
    {
        // The bar reads shift from currentModifiers when the menu button is clicked, which decides
        // whether the file items appear.
        juce::ModifierKeys::currentModifiers = shift ? juce::ModifierKeys (juce::ModifierKeys::shiftModifier) : juce::ModifierKeys();
        shown.clear();
        clickWith (menu->getButton (MainMenu::menuButton), juce::ModifierKeys::leftButtonModifier);

        ASSERT_EQ (shown.size(), 1u);
        EXPECT_EQ (shown[0].menu, menu->mainPopup.get());
        EXPECT_EQ (shown[0].target, &menu->getButton (MainMenu::menuButton));

        const auto items = itemsOf (*menu->mainPopup);
        const bool hasFileItems = std::any_of (items.begin(), items.end(), [] (auto* i) { return i->itemID == MainMenu::loadPresetFileItem; });
        EXPECT_EQ (hasFileItems, shift);
        EXPECT_NE (menu->getSettingsPanel(), nullptr);

        // Closing the shown popup with an item id sends that item's command, as a real menu
        // closing would.
        EXPECT_EQ (commandsAfter ([&] { shown[0].closed (shift ? MainMenu::loadPresetFileItem : MainMenu::recallHardwareItem); }),
                   (std::vector<juce::String> { shift ? "Load hidden preset" : "revertHardwareSettings" }));
    }

    juce::ModifierKeys::currentModifiers = savedModifiers;
}
