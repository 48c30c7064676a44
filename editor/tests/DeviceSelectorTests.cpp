// The device selector against simulated units: the instances' process-wide unit manager runs
// on units the test attaches and probes.

#include "hardware/tests/LinkTestSupport.h"
#include "editor/tests/MenuTestSupport.h"
#include "support/Rendering.h"

using namespace menutest;
using Status = OlvexHidManager::ConnectionStatus;

namespace
{
class DeviceSelectorTest : public linktest::SimulatedUnitsFixture
{
protected:
    void TearDown() override
    {
        bars.clear();
        krtest::pumpPending();
        SimulatedUnitsFixture::TearDown();
    }

    MainMenu& barFor (OlvexPluginInstance& p)
    {
        bars.push_back (std::make_unique<MainMenu> (PluginInstanceTestAccess::params (p), p));
        bars.back()->setBounds (0, 0, 752, 25);
        recordPopUps (*bars.back(), shown);
        bars.back()->isProcessInFront = [this] { return inFront; };
        return *bars.back();
    }

    static std::vector<MainMenu::DeviceComponent*> rows (MainMenu& bar)
    {
        std::vector<MainMenu::DeviceComponent*> result;

        if (bar.deviceSelector != nullptr)
            for (auto* item : itemsOf (*bar.deviceSelector))
                result.push_back (dynamic_cast<MainMenu::DeviceComponent*> (item->customComponent.get()));

        return result;
    }

    static MainMenu::DeviceComponent* rowFor (MainMenu& bar, int number)
    {
        for (auto* row : rows (bar))
            if (row != nullptr && row->id == number)
                return row;

        return nullptr;
    }

    static bool hasVisibleButton (MainMenu::DeviceComponent& row)
    {
        return row.button.getParentComponent() == &row && row.button.isVisible() && row.button.isEnabled();
    }

    static juce::Colour textColour (MainMenu::DeviceComponent& row)
    {
        row.setSize (300, 25);
        return krtest::brightest (renderOnBlack (row), { 0, 0, 190, 25 });
    }

    static const Status* statusOf (OlvexPluginInstance& p, int number, std::unique_ptr<juce::OwnedArray<Status>>& holder)
    {
        holder = p.hidManager->getConnectionList();

        for (auto* row : *holder)
            if (row->id == number)
                return row;

        return nullptr;
    }

    /** Asks for the selector as the connect timer does, and delivers the request. */
    static void tick (OlvexPluginInstance& p)
    {
        p.connectNow();
        deliverCommands (p);
    }

    std::vector<ShownPopUp> shown;
    std::vector<std::unique_ptr<MainMenu>> bars;
    bool inFront = true;
};
}

TEST_F (DeviceSelectorTest, TwoFreeUnitsGiveTwoRowsWithConnect)
{
    auto& p = newInstance();
    auto& bar = barFor (p);
    auto a = quietUnit (12), b = quietUnit (40);
    attachProbed (a);
    attachProbed (b);

    bar.openDeviceSelector();
    const auto r = rows (bar);
    ASSERT_EQ (r.size(), 2u);
    EXPECT_TRUE (bar.isDeviceSelectorOpen());
    EXPECT_EQ (bar.lastDeviceSelectorOptions.getTargetComponent(), &bar.getUsbButton());

    const int numbers[] = { 12, 40 };
    for (size_t i = 0; i < r.size(); ++i)
    {
        ASSERT_NE (r[i], nullptr);
        EXPECT_EQ (r[i]->getText(), "KR Olvex, connection ID: " + juce::String (numbers[i]));
        EXPECT_EQ (r[i]->button.getButtonText(), juce::String ("CONNECT"));
        EXPECT_TRUE (hasVisibleButton (*r[i]));
        EXPECT_FALSE (r[i]->isTriggeredAutomatically()) << "only the button acts";
        EXPECT_TRUE (krtest::near (textColour (*r[i]), juce::Colour (0xffb3b6bd), 6)) << textColour (*r[i]).toDisplayString (true);

        r[i]->setSize (300, 25);
        EXPECT_EQ (r[i]->button.getBounds(), juce::Rectangle<int> (200, 2, 95, 21));
    }

    // The USB button blinks: units are listed, none held.
    EXPECT_TRUE (bar.getUsbButton().isBlinking());
}

TEST_F (DeviceSelectorTest, ConnectClaimsTheChosenUnitAtOnceAndDisconnectReleasesIt)
{
    auto& p = newInstance();
    auto& bar = barFor (p);
    auto a = quietUnit (12), b = quietUnit (40);
    attachProbed (a);
    attachProbed (b);

    bar.openDeviceSelector();
    auto* row40 = rowFor (bar, 40);
    ASSERT_NE (row40, nullptr);
    row40->button.onClick();

    // Claimed in the same call, not a timer period later.
    ASSERT_NE (p.hidBridge, nullptr);
    EXPECT_EQ (PluginInstanceTestAccess::params (p).getNonAutomatableParamValue (ParamData::shouldBeConnected), juce::var (true));
    EXPECT_EQ ((juce::int64) PluginInstanceTestAccess::params (p).getNonAutomatableParamValue (ParamData::connectedDevSn), 40);
    EXPECT_FALSE (bar.isDeviceSelectorOpen()) << "the action closes the selector";
    EXPECT_TRUE (rows (bar).empty());

    ASSERT_TRUE (krtest::pumpUntil ([&] { return b->isOpen() && isConnected (p); }, 4000));
    EXPECT_FALSE (a->isOpen());
    EXPECT_FALSE (bar.getUsbButton().isBlinking());
    EXPECT_EQ (bar.getUsbButton().normalColour, MainMenuColours().highlight);

    // Reopened: this instance's unit offers DISCONNECT in blue, the other one CONNECT.
    ASSERT_TRUE (krtest::pumpUntil ([&] {
        std::unique_ptr<juce::OwnedArray<Status>> list;
        auto* s = statusOf (p, 40, list);
        return s != nullptr && s->status == Status::connected;
    }));
    bar.openDeviceSelector();
    auto* held = rowFor (bar, 40);
    ASSERT_NE (held, nullptr);
    EXPECT_EQ (held->button.getButtonText(), juce::String ("DISCONNECT"));
    EXPECT_TRUE (held->connectedHere);
    EXPECT_TRUE (hasVisibleButton (*held));
    EXPECT_TRUE (krtest::near (textColour (*held), juce::Colour (0xff0092ff), 6)) << textColour (*held).toDisplayString (true);
    ASSERT_NE (rowFor (bar, 12), nullptr);
    EXPECT_EQ (rowFor (bar, 12)->button.getButtonText(), juce::String ("CONNECT"));

    // CONNECT to the other unit while holding one: the held unit is released through the
    // manager first, and the new one is claimed in the same call.
    rowFor (bar, 12)->button.onClick();
    ASSERT_NE (p.hidBridge, nullptr);
    EXPECT_EQ ((juce::int64) PluginInstanceTestAccess::params (p).getNonAutomatableParamValue (ParamData::connectedDevSn), 12);
    {
        std::unique_ptr<juce::OwnedArray<Status>> list;
        auto* s12 = statusOf (p, 12, list);
        ASSERT_NE (s12, nullptr);
        EXPECT_EQ (s12->bridge, static_cast<HidDevice::Listener*> (p.hidBridge.get())) << "claimed in the same call";
    }
    {
        std::unique_ptr<juce::OwnedArray<Status>> list;
        auto* s40 = statusOf (p, 40, list);
        ASSERT_NE (s40, nullptr);
        EXPECT_EQ (s40->bridge, nullptr) << "released: no entry keeps the deleted bridge";
    }
    ASSERT_TRUE (krtest::pumpUntil ([&] { return a->isOpen() && ! b->isOpen() && isConnected (p); }, 4000));

    // DISCONNECT: released, not wanted any more, the number kept.
    ASSERT_TRUE (krtest::pumpUntil ([&] {
        std::unique_ptr<juce::OwnedArray<Status>> list;
        auto* s = statusOf (p, 12, list);
        return s != nullptr && s->status == Status::connected;
    }));
    bar.openDeviceSelector();
    ASSERT_NE (rowFor (bar, 12), nullptr);
    rowFor (bar, 12)->button.onClick();

    EXPECT_EQ (p.hidBridge, nullptr);
    EXPECT_EQ (PluginInstanceTestAccess::params (p).getNonAutomatableParamValue (ParamData::shouldBeConnected), juce::var (false));
    EXPECT_EQ ((juce::int64) PluginInstanceTestAccess::params (p).getNonAutomatableParamValue (ParamData::connectedDevSn), 12);
    EXPECT_FALSE (isConnected (p));
    EXPECT_TRUE (p.isTimerRunning());
    EXPECT_EQ (p.getTimerInterval(), 1000);
    EXPECT_TRUE (krtest::pumpUntil ([&] { return ! a->isOpen(); }, 4000));

    // Its ticks do nothing now.
    p.connectNow();
    EXPECT_EQ (p.hidBridge, nullptr);
}

TEST_F (DeviceSelectorTest, UnitsHeldElsewhereOrBusyOfferNoButton)
{
    auto& mine = newInstance();
    auto& other = newInstance (40);
    auto& bar = barFor (mine);
    auto a = quietUnit (12), b = quietUnit (40);
    attachProbed (a);
    attachProbed (b);
    waitForLink (other, b);

    // A unit attached but not yet probed is busy.
    auto c = quietUnit (77);
    platform->attach (c);
    ASSERT_TRUE (krtest::pumpUntil ([&] { return c->isOpen(); }, 3000));

    bar.openDeviceSelector();
    ASSERT_EQ (rows (bar).size(), 3u);

    auto* held = rowFor (bar, 40);
    ASSERT_NE (held, nullptr);
    EXPECT_FALSE (hasVisibleButton (*held));
    EXPECT_FALSE (held->connectedHere);
    EXPECT_TRUE (krtest::near (textColour (*held), juce::Colour (0xffb3b6bd), 6));

    auto* busy = rows (bar)[2];
    ASSERT_NE (busy, nullptr);
    EXPECT_FALSE (hasVisibleButton (*busy));
    EXPECT_EQ (busy->button.getParentComponent(), nullptr);

    auto* free = rowFor (bar, 12);
    ASSERT_NE (free, nullptr);
    EXPECT_TRUE (hasVisibleButton (*free));

    // The open selector follows the list: a unit plugged in meanwhile gets its row.
    auto d = quietUnit (88);
    platform->attach (d);
    ASSERT_TRUE (krtest::pumpUntil ([&] { return rows (bar).size() == 4u; }, 3000));
    EXPECT_TRUE (bar.isDeviceSelectorOpen());
    EXPECT_GE (shown.size(), 2u) << "shown again with the new rows";
}

TEST_F (DeviceSelectorTest, ARowsNumberIsNeverItsMenuItemId)
{
    // A unit numbered 0 would make an item the menu takes for "nothing chosen": rows are
    // numbered instead.
    auto& p = newInstance();
    auto& bar = barFor (p);
    auto a = quietUnit (0), b = quietUnit (7);
    attachProbed (a);
    attachProbed (b);

    bar.openDeviceSelector();
    const auto items = itemsOf (*bar.deviceSelector);
    ASSERT_EQ (items.size(), 2u);
    EXPECT_EQ (items[0]->itemID, 1);
    EXPECT_EQ (items[1]->itemID, 2);
    EXPECT_EQ (rows (bar)[0]->getText(), juce::String ("KR Olvex, connection ID: 0"));
}

TEST_F (DeviceSelectorTest, TheTimersRequestOpensTheSelectorOnceAndLeavesAnOpenOneAlone)
{
    auto& p = newInstance();
    auto& bar = barFor (p);
    auto a = quietUnit (12), b = quietUnit (40);
    attachProbed (a);
    attachProbed (b);

    // Two free units, no number: the tick asks for the selector, which the bar takes.
    p.connectNow();
    deliverCommands (p);
    EXPECT_EQ (selectorRequests (0), 0) << "the bar, registered later, is asked first";
    ASSERT_TRUE (bar.isDeviceSelectorOpen());
    auto* firstRow = rows (bar)[0];

    p.connectNow();
    deliverCommands (p);
    EXPECT_EQ (rows (bar)[0], firstRow) << "not rebuilt under the user's pointer";

    EXPECT_EQ (shown.size(), 1u);

    // Closed by the bar itself (the list changed and it was shown anew) it is no dismissal:
    // a closing reported late, for an earlier showing, leaves the current one open.
    bar.connectionListChanged();
    EXPECT_EQ (shown.size(), 2u);
    shown.front().closed (0);
    EXPECT_TRUE (bar.isDeviceSelectorOpen());
    EXPECT_FALSE (bar.isDeviceSelectorDismissed());
    EXPECT_EQ (shown.back().target, &bar.getUsbButton());
}

TEST_F (DeviceSelectorTest, TheTimersRequestWaitsWhileAnotherMenuOrBoxIsOpen)
{
    struct Case
    {
        const char* what;
        std::function<void (MainMenu&, juce::Component& box)> open;
        std::function<void (std::vector<ShownPopUp>&, juce::Component& box)> close;
    };

    const Case cases[] = {
        { "the main menu",
          [] (MainMenu& bar, juce::Component&) { bar.openMenu(); },
          [] (std::vector<ShownPopUp>& s, juce::Component&) { s.back().closed (0); } },
        { "the paste menu",
          [] (MainMenu& bar, juce::Component&) { bar.openPasteMenu(); },
          [] (std::vector<ShownPopUp>& s, juce::Component&) { s.back().closed (0); } },
        { "a modal box",
          [] (MainMenu&, juce::Component& box) { box.enterModalState (false); },
          [] (std::vector<ShownPopUp>&, juce::Component& box) { box.exitModalState (0); krtest::pumpPending(); } },
    };

    auto& p = newInstance();
    auto& bar = barFor (p);
    auto a = quietUnit (12), b = quietUnit (40);
    attachProbed (a);
    attachProbed (b);

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        shown.clear();
        juce::Component box;
        c.open (bar, box);
        const auto shownBefore = shown.size();

        // The request is taken and does nothing: the menu stays open, no selector over it.
        tick (p);
        tick (p);
        EXPECT_EQ (selectorRequests (0), 0);
        EXPECT_FALSE (bar.isDeviceSelectorOpen());
        EXPECT_EQ (shown.size(), shownBefore);

        // Closed: the next tick shows the selector.
        c.close (shown, box);
        tick (p);
        EXPECT_TRUE (bar.isDeviceSelectorOpen());
        ASSERT_EQ (shown.size(), shownBefore + 1);
        EXPECT_EQ (shown.back().target, &bar.getUsbButton());

        // Closed by the bar, not dismissed by the user (which would keep it closed for the
        // same units), so that the next case starts as this one did.
        bar.disconnect();
        PluginInstanceTestAccess::params (p).setNonAutomatableParamValue (nullptr, ParamData::shouldBeConnected, juce::var (true));
        ASSERT_FALSE (bar.isDeviceSelectorOpen());
    }
}

TEST_F (DeviceSelectorTest, TheTimersRequestWaitsUntilTheProcessIsInFrontTheUsersClickDoesNot)
{
    auto& p = newInstance();
    auto& bar = barFor (p);
    auto a = quietUnit (12), b = quietUnit (40);
    attachProbed (a);
    attachProbed (b);

    // Another program is in front: the framework would close a pop-up at once, and taking
    // the focus from that program is not this plug-in's to do.
    inFront = false;
    tick (p);
    EXPECT_TRUE (shown.empty());
    EXPECT_FALSE (bar.isDeviceSelectorOpen());

    // In front again: the next tick shows it.
    inFront = true;
    tick (p);
    EXPECT_EQ (shown.size(), 1u);
    EXPECT_TRUE (bar.isDeviceSelectorOpen());
    shown.back().closed (0);

    // The user's click on the USB button always shows it.
    inFront = false;
    bar.openDeviceSelector();
    EXPECT_EQ (shown.size(), 2u);
    EXPECT_TRUE (bar.isDeviceSelectorOpen());
}

TEST_F (DeviceSelectorTest, RebuildingTheSelectorClosesOnlyItsOwnWindow)
{
    auto& p = newInstance();
    auto& bar = barFor (p);
    auto a = quietUnit (12), b = quietUnit (40);
    attachProbed (a);
    attachProbed (b);

    // Real pop-up windows: another window's menu, then this bar's selector. No message is
    // pumped while they are open, so the framework's own closing of menus in a process that
    // is not in front cannot take part.
    bar.showPopUp = [] (juce::PopupMenu& m, const juce::PopupMenu::Options& o, std::function<void (int)> closed) {
        m.showMenuAsync (o, std::move (closed));
    };

    juce::Component otherWindow;
    otherWindow.setBounds (0, 300, 200, 100);
    juce::PopupMenu other;
    other.addItem (1, "Another window's item");
    bool otherClosed = false;
    other.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&otherWindow), [&] (int) { otherClosed = true; });

    auto& modal = *juce::ModalComponentManager::getInstance();
    ASSERT_EQ (modal.getNumModalComponents(), 1);
    auto* otherMenuWindow = modal.getModalComponent (0);

    bar.openDeviceSelector();
    ASSERT_TRUE (bar.isDeviceSelectorOpen());
    ASSERT_EQ (modal.getNumModalComponents(), 2);
    juce::Component::SafePointer<juce::Component> firstSelector (modal.getModalComponent (0));
    ASSERT_NE (firstSelector.getComponent(), otherMenuWindow);

    // The list changed: the open selector is rebuilt in a new window, the other menu stays.
    bar.connectionListChanged();
    EXPECT_TRUE (bar.isDeviceSelectorOpen());
    ASSERT_EQ (modal.getNumModalComponents(), 2);
    EXPECT_FALSE (modal.isModal (firstSelector.getComponent()));
    EXPECT_FALSE (firstSelector->isVisible());
    EXPECT_TRUE (modal.isModal (otherMenuWindow));
    EXPECT_TRUE (otherMenuWindow->isVisible());
    juce::Component::SafePointer<juce::Component> secondSelector (modal.getModalComponent (0));
    ASSERT_NE (secondSelector.getComponent(), otherMenuWindow);

    // The bar going closes its selector, not the other menu.
    bars.clear();
    EXPECT_FALSE (modal.isModal (secondSelector.getComponent()));
    EXPECT_TRUE (modal.isModal (otherMenuWindow));
    EXPECT_TRUE (otherMenuWindow->isVisible());
    EXPECT_EQ (modal.getNumModalComponents(), 1);

    krtest::pumpPending();
    EXPECT_EQ (firstSelector.getComponent(), nullptr) << "closed windows are deleted";
    EXPECT_EQ (secondSelector.getComponent(), nullptr);
    EXPECT_FALSE (otherClosed);

    otherMenuWindow->exitModalState (0);
    ASSERT_TRUE (krtest::pumpUntil ([&] { return otherClosed; }));
}

TEST_F (DeviceSelectorTest, TheFirstWindowOfANewInstanceFollowsTheUnits)
{
    // Two units on their own frame rates, attached as the manager comes: their first main
    // frames end the probes by themselves.
    unitsAtCreation = { OlvexSimulatedUnits::makeUnit (12), OlvexSimulatedUnits::makeUnit (40) };
    auto& p = newInstance();
    EXPECT_EQ (platform, nullptr) << "loading takes no manager";

    // The window opens before the first connect tick, as hosts open it.
    auto& bar = barFor (p);
    ASSERT_TRUE (krtest::pumpUntil ([&] { return bar.getUsbButton().isBlinking(); }, 5000)) << "the USB icon never blinked";
    ASSERT_TRUE (krtest::pumpUntil ([&] {
        const auto units = p.getUnits();
        return std::count_if (units.begin(), units.end(), [] (auto& u) { return u.status == OlvexPluginInstance::UnitRow::free; }) == 2;
    },
                                    5000));

    // The timer's request shows both.
    tick (p);
    ASSERT_TRUE (bar.isDeviceSelectorOpen());
    ASSERT_EQ (rows (bar).size(), 2u);
    ASSERT_NE (rowFor (bar, 40), nullptr);

    // Unplugged while it is open: its row goes, the selector stays.
    platform->detach (unitsAtCreation[1]);
    ASSERT_TRUE (krtest::pumpUntil ([&] { return rows (bar).size() == 1u; }, 3000));
    EXPECT_TRUE (bar.isDeviceSelectorOpen());
    EXPECT_NE (rowFor (bar, 12), nullptr);
    EXPECT_EQ (rowFor (bar, 40), nullptr);
}

TEST_F (DeviceSelectorTest, ConnectOnARowWhoseUnitHasJustGoneLeavesTheHeldLink)
{
    auto& p = newInstance();
    auto& bar = barFor (p);
    auto a = quietUnit (12), b = quietUnit (40);
    attachProbed (a);
    attachProbed (b);

    bar.openDeviceSelector();
    ASSERT_NE (rowFor (bar, 12), nullptr);
    rowFor (bar, 12)->button.onClick();
    ASSERT_TRUE (krtest::pumpUntil ([&] { return a->isOpen() && isConnected (p); }, 4000));

    // The row of unit 40 on screen, its unit unplugged before the list change arrives.
    bar.openDeviceSelector();
    ASSERT_NE (rowFor (bar, 40), nullptr);
    const auto connectToGoneUnit = rowFor (bar, 40)->button.onClick;
    platform->detach (b);
    ASSERT_TRUE (krtest::pumpUntil ([&] { return rowFor (bar, 40) == nullptr; }, 3000));

    auto* heldBridge = p.hidBridge.get();
    connectToGoneUnit();
    krtest::pumpPending();

    EXPECT_EQ (p.hidBridge.get(), heldBridge);
    EXPECT_TRUE (isConnected (p));
    EXPECT_TRUE (a->isOpen());
    EXPECT_EQ ((juce::int64) PluginInstanceTestAccess::params (p).getNonAutomatableParamValue (ParamData::connectedDevSn), 12);
    EXPECT_EQ (PluginInstanceTestAccess::params (p).getNonAutomatableParamValue (ParamData::shouldBeConnected), juce::var (true));
    EXPECT_TRUE (bar.isDeviceSelectorOpen()) << "still showing the units there are";
    EXPECT_NE (rowFor (bar, 12), nullptr);
}

TEST_F (DeviceSelectorTest, AProjectSavedAfterDisconnectListsTheUnitsAndConnectLinks)
{
    juce::MemoryBlock saved;
    {
        auto& first = newInstance();
        first.disconnectUnit();
        first.getStateInformation (saved);
    }

    auto& p = newInstance();
    p.setStateInformation (saved.getData(), (int) saved.getSize());
    krtest::pumpPending();
    ASSERT_EQ (PluginInstanceTestAccess::params (p).getNonAutomatableParamValue (ParamData::shouldBeConnected), juce::var (false));

    // Its ticks want no unit and take nothing.
    tick (p);
    tick (p);
    EXPECT_EQ (p.hidManager, nullptr);

    // The window lists the units all the same.
    auto& bar = barFor (p);
    auto a = quietUnit (12), b = quietUnit (40);
    attachProbed (a);
    attachProbed (b);
    EXPECT_TRUE (bar.getUsbButton().isBlinking());
    EXPECT_FALSE (bar.isDeviceSelectorOpen()) << "not asked for: no unit is wanted";

    bar.openDeviceSelector();
    ASSERT_EQ (rows (bar).size(), 2u);
    ASSERT_NE (rowFor (bar, 40), nullptr);
    rowFor (bar, 40)->button.onClick();
    ASSERT_TRUE (krtest::pumpUntil ([&] { return b->isOpen() && isConnected (p); }, 4000));
    EXPECT_EQ (PluginInstanceTestAccess::params (p).getNonAutomatableParamValue (ParamData::shouldBeConnected), juce::var (true));
    EXPECT_FALSE (a->isOpen());
}

TEST_F (DeviceSelectorTest, TheTimersRequestWaitsWhileAMouseButtonIsDownOrAGestureRuns)
{
    struct Source : KrParamsManager::AutomatableParamListener
    {
        void paramValueChanged (int, float) override {}
    } slider;

    struct Case
    {
        const char* what;
        std::function<void (OlvexParamsManager&)> start, end;
    };

    const auto mods = juce::ModifierKeys::currentModifiers;
    const Case cases[] = {
        { "a mouse button down in the window",
          [] (OlvexParamsManager&) { juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withFlags (juce::ModifierKeys::leftButtonModifier); },
          [mods] (OlvexParamsManager&) { juce::ModifierKeys::currentModifiers = mods; } },
        { "a control's gesture",
          [&] (OlvexParamsManager& reg) { reg.beginParamGesture (&slider, ParamData::inputLevel); },
          [&] (OlvexParamsManager& reg) { reg.endParamGesture (&slider, ParamData::inputLevel); } },
    };

    auto& p = newInstance();
    auto& bar = barFor (p);
    auto a = quietUnit (12), b = quietUnit (40);
    attachProbed (a);
    attachProbed (b);
    auto& reg = PluginInstanceTestAccess::params (p);

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        shown.clear();
        c.start (reg);

        // Every tick of the drag asks, and the request is taken without effect.
        for (int i = 0; i < 3; ++i)
            tick (p);

        EXPECT_FALSE (bar.isDeviceSelectorOpen());
        EXPECT_TRUE (shown.empty());
        EXPECT_EQ (selectorRequests (0), 0);
        EXPECT_FALSE (bar.isDeviceSelectorDismissed());

        // Done: the next tick shows it.
        c.end (reg);
        tick (p);
        EXPECT_TRUE (bar.isDeviceSelectorOpen());
        ASSERT_EQ (shown.size(), 1u);

        // Closed by the bar (not the user), so that the next case starts as this one did.
        bar.disconnect();
        reg.setNonAutomatableParamValue (nullptr, ParamData::shouldBeConnected, juce::var (true));
        ASSERT_FALSE (bar.isDeviceSelectorOpen());
    }
}

TEST_F (DeviceSelectorTest, ADismissedSelectorStaysClosedUntilTheFreeUnitsChange)
{
    auto& p = newInstance();
    auto& bar = barFor (p);
    auto a = quietUnit (12), b = quietUnit (40);
    attachProbed (a);
    attachProbed (b);

    tick (p);
    ASSERT_TRUE (bar.isDeviceSelectorOpen());

    // Escape, or a click elsewhere: the framework closes it.
    shown.back().closed (0);
    EXPECT_TRUE (bar.isDeviceSelectorDismissed());

    // The same units for several ticks: it stays closed, the USB icon blinks.
    for (int i = 0; i < 3; ++i)
        tick (p);

    EXPECT_FALSE (bar.isDeviceSelectorOpen());
    EXPECT_EQ (shown.size(), 1u);
    EXPECT_TRUE (bar.getUsbButton().isBlinking());

    // The USB icon still opens it.
    clickWith (bar.getUsbButton(), juce::ModifierKeys::leftButtonModifier);
    EXPECT_TRUE (bar.isDeviceSelectorOpen());
    ASSERT_EQ (shown.size(), 2u);
    shown.back().closed (0);

    // A unit plugged in: other free units, so the timer's request opens it again.
    auto c = quietUnit (77);
    attachProbed (c);
    ASSERT_TRUE (krtest::pumpUntil ([&] { return ! bar.isDeviceSelectorDismissed(); }, 3000));
    tick (p);
    EXPECT_TRUE (bar.isDeviceSelectorOpen());
    EXPECT_EQ (rows (bar).size(), 3u);

    // Dismissed again, then a unit unplugged: again other free units.
    shown.back().closed (0);
    tick (p);
    EXPECT_FALSE (bar.isDeviceSelectorOpen());
    platform->detach (c);
    ASSERT_TRUE (krtest::pumpUntil ([&] { return ! bar.isDeviceSelectorDismissed(); }, 3000));
    tick (p);
    EXPECT_TRUE (bar.isDeviceSelectorOpen());
    EXPECT_EQ (rows (bar).size(), 2u);
}

TEST_F (DeviceSelectorTest, ARowsTextEndsBeforeItsButtonSqueezedRatherThanCut)
{
    MainMenu::DeviceComponent row (nullptr, 40, false, true);
    const auto natural = juce::Font (14.0f).getStringWidthFloat (row.getText());

    // Room for 85 % of the text between x 10 and a pixel before the button.
    const int room = (int) (natural * 0.85f);
    row.setSize (10 + room + 1 + 100, 25);
    ASSERT_EQ (row.button.getX(), 10 + room + 1);
    const auto image = renderOnBlack (row);

    auto inkAt = [&] (int x) {
        int top = -1, bottom = -1;

        for (int y = 0; y < image.getHeight(); ++y)
            if (image.getPixelAt (x, y).getBrightness() > 0.3f)
            {
                if (top < 0)
                    top = y;

                bottom = y;
            }

        return top < 0 ? 0 : bottom - top + 1;
    };

    int lastInk = -1;

    for (int x = 0; x < row.button.getX(); ++x)
        if (inkAt (x) > 0)
            lastInk = x;

    EXPECT_LT (lastInk, row.button.getX() - 1) << "the text ends a pixel before the button";
    EXPECT_GE (lastInk, 10 + room - 4) << "squeezed into its room";

    // The last glyph is a digit as high as the text, not the dots of a shortened text.
    int tallest = 0;

    for (int x = lastInk - 5; x <= lastInk; ++x)
        tallest = std::max (tallest, inkAt (x));

    EXPECT_GE (tallest, 7);
}
