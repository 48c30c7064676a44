// The menu bar and the device selector through the project's VST 2 test host, against the
// simulated-units build, driven by real X pointer and key events (XTEST) as a user's would.
// The plug-in's clock is a manual one that the test steps: each step of a second makes the
// connect timer's attempt, and no test waits for the real one.

#include <gtest/gtest.h>
#include "WindowDriving.h"
#include "SimHooks.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
using windowdriving::pathInWorkingFolder;
using windowdriving::Picture;
using windowdriving::readPng;

vsthost::Library& library()
{
    static vsthost::Library lib (KR_PLUGIN_SO);
    return lib;
}

// The host window is larger than the editor, so that the pop-up menus that open beside the
// menu bar's right end lie inside it and show in its screenshots.
constexpr int hostWidth = 1100, hostHeight = 700;

// The menu bar's layout for its embedded Lato Bold (MainMenuTests checks the rule behind it).
constexpr int undoX = 187, nextSnapshotX = 383, barY = 12;
constexpr int usbX = 722, editorWidth = 752;
constexpr int inputX = 65, inputY = 325;   // INPUT slider's centre
constexpr int connectIntervalMs = 1000;

class MenuWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "no X display; the test command runs under xvfb-run";

        ASSERT_TRUE (library().isOpen()) << library().getError();
        hooks = std::make_unique<simhooks::Hooks> (KR_PLUGIN_SO);
        ASSERT_TRUE (hooks->ok());
        hooks->setManualClock (1);

        // Both units on their own frame rates, with moving readings.
        for (int u = 0; u < KR_SIM_NUM_UNITS; ++u)
        {
            hooks->resetUnit (u);
            hooks->setAttached (u, 1);
        }

        window = std::make_unique<vsthost::X11Window> (hostWidth, hostHeight, "KR Olvex menu");
        ASSERT_TRUE (window->isOpen());
        ASSERT_TRUE (window->hasPointerInput()) << "the X server has no XTEST";

        // The pointer rests outside the editor until the test moves it.
        ASSERT_TRUE (window->movePointer (hostWidth - 20, hostHeight - 20));

        plugin = std::make_unique<vsthost::Plugin> (library());
        ASSERT_TRUE (plugin->isLoaded());
        ASSERT_TRUE (plugin->openEditor (window->getWindowId()));
    }

    void TearDown() override
    {
        if (plugin != nullptr)
            plugin->closeEditor();

        plugin.reset();
        window.reset();

        if (hooks != nullptr)
            hooks->setManualClock (0);
    }

    /** The plug-in's clock moves on by a connect interval: its connect timer makes its attempt
        at once, and what that asks of the window is shown. */
    void stepConnectTimer()
    {
        hooks->advanceClock (connectIntervalMs);
        idleFor (100);
    }

    /** The connect timer asks until the selector shows. */
    bool stepUntilSelectorShown (Picture& picture)
    {
        for (int i = 0; i < 3; ++i)
        {
            stepConnectTimer();

            if (idleUntilPicture (selectorShown, 1000, picture))
                return true;
        }

        return false;
    }

    /** One round of the host's idle: the plug-in's message loop and the X server. */
    void idle()
    {
        plugin->idle();
        window->pumpEvents();
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

    void idleFor (int ms)
    {
        const auto end = Clock::now() + std::chrono::milliseconds (ms);

        while (Clock::now() < end)
            idle();
    }

    bool capture (Picture& picture)
    {
        const auto path = pathInWorkingFolder ("menu-e2e.png");
        std::string error;
        return window->saveScreenshot (path, error, true) && readPng (path, picture);
    }

    /** Idles until the window's picture satisfies the condition, looking every few rounds. */
    bool idleUntilPicture (const std::function<bool (const Picture&)>& condition, int timeoutMs, Picture& last)
    {
        const auto end = Clock::now() + std::chrono::milliseconds (timeoutMs);

        do
        {
            for (int i = 0; i < 5; ++i)
                idle();

            if (capture (last) && condition (last))
                return true;
        } while (Clock::now() < end);

        return false;
    }

    /** Host events arrive on the audio or message thread: idle while waiting for them. */
    bool idleUntilEvents (const std::function<bool (const std::vector<vsthost::HostEvent>&)>& condition, int timeoutMs)
    {
        const auto end = Clock::now() + std::chrono::milliseconds (timeoutMs);

        while (Clock::now() < end)
        {
            // The clock stands still, so the host hears the plug-in's changes in its blocks.
            plugin->settle();
            idle();

            if (plugin->waitForEvents (condition, 10))
                return true;
        }

        return plugin->waitForEvents (condition, 0);
    }

    void clickAt (int x, int y)
    {
        ASSERT_TRUE (window->movePointer (x, y));
        idleFor (60);
        ASSERT_TRUE (window->pressButton (1));
        idleFor (60);

        ASSERT_TRUE (window->releaseButton (1));
        idleFor (60);
    }

    /** The user clicks into the editor, on the menu bar's empty stretch left of the USB
        button: the plug-in's window is in front, where a pop-up menu may open by itself. */
    void bringEditorToFront()
    {
        clickAt (usbX - 80, barY);
    }

    /** The device selector's window: dark grey ff303030 beside the USB button, beyond the
        editor's right edge (where nothing else is drawn, so a closed menu leaves nothing). */
    static bool selectorShown (const Picture& p)
    {
        return p.count (editorWidth, 27, 200, 40, 0x30, 0x30, 0x30, 3) > 1000;
    }

    /** The selector rows' buttons (ff1e1e1e), top to bottom: the centre of each. */
    static std::vector<std::pair<int, int>> rowButtons (const Picture& p)
    {
        std::vector<std::pair<int, int>> centres;
        int runStart = -1;
        int column = -1;

        // The buttons sit at the rows' right ends: find the column they cover (runs as high as
        // a button, not the menu's edge), then their runs.
        auto hasButtonRun = [&p] (int x) {
            int run = 0;

            for (int y = 25; y < 300; ++y)
            {
                if (p.near (x, y, 0x1e, 0x1e, 0x1e, 3))
                {
                    ++run;
                    continue;
                }

                if (run >= 15 && run <= 23)
                    return true;

                run = 0;
            }

            return false;
        };

        // Just inside the buttons' left edges, clear of their texts.
        for (int x = usbX + 1; x < hostWidth && column < 0; ++x)
            if (hasButtonRun (x))
                column = x + 3;

        if (column < 0)
            return centres;

        for (int y = 25; y < 300; ++y)
        {
            const bool inButton = p.near (column, y, 0x1e, 0x1e, 0x1e, 3);

            if (inButton && runStart < 0)
                runStart = y;

            if (! inButton && runStart >= 0)
            {
                if (y - runStart > 10)
                    centres.push_back ({ column, (runStart + y) / 2 });

                runStart = -1;
            }
        }

        return centres;
    }

    /** The USB icon's colours: blue ff0092ff (connected, or the blink's second phase) and
        grey ffb3b6bd. */
    static bool usbBlue (const Picture& p) { return p.count (usbX, 0, 25, 25, 0x00, 0x92, 0xff, 30) > 20; }
    static bool usbGrey (const Picture& p) { return p.count (usbX, 0, 25, 25, 0xb3, 0xb6, 0xbd, 30) > 20; }

    /** The status strip's word at x 415: green "connected" or red "disconnected". */
    static bool showsConnected (const Picture& p)
    {
        return p.count (415, 625, 100, 20, 0x00, 0x80, 0x00, 40) > 20;
    }

    std::unique_ptr<simhooks::Hooks> hooks;
    std::unique_ptr<vsthost::X11Window> window;
    std::unique_ptr<vsthost::Plugin> plugin;
};
}

TEST_F (MenuWindow, TwoUnitsTheSelectorOpensByItselfAndTheChosenUnitIsLinked)
{
    // No unit number stored and two free units: the connect timer asks, the menu bar shows the
    // selector at the USB button once the window is in front.
    bringEditorToFront();
    Picture picture;
    ASSERT_TRUE (stepUntilSelectorShown (picture)) << "no device selector";
    EXPECT_FALSE (showsConnected (picture));
    EXPECT_EQ (hooks->isOpen (0), 0);
    EXPECT_EQ (hooks->isOpen (1), 0);

    // The second request a second later leaves the open selector where it is.
    stepConnectTimer();
    ASSERT_TRUE (capture (picture));
    ASSERT_TRUE (selectorShown (picture));

    const auto buttons = rowButtons (picture);
    ASSERT_EQ (buttons.size(), 2u) << "one row per unit, each with CONNECT";

    // CONNECT on the second row, with the pointer.
    clickAt (buttons[1].first, buttons[1].second);

    ASSERT_TRUE (idleUntilPicture (showsConnected, 5000, picture)) << "the status strip never said connected";
    EXPECT_EQ (hooks->isOpen (1), 1) << "the chosen unit is the linked one";
    EXPECT_EQ (hooks->isOpen (0), 0);
    EXPECT_FALSE (selectorShown (picture)) << "the selector closed";

    // The unit's readings move the meters.
    const Picture before = picture;
    EXPECT_TRUE (idleUntilPicture ([&] (const Picture& p) { return ! p.sameRegion (before, 0, 25, 650, 250); }, 3000, picture));

    std::string error;
    EXPECT_TRUE (window->saveScreenshot (pathInWorkingFolder ("menu-e2e-connected.png"), error, true)) << error;
}

TEST_F (MenuWindow, UndoAfterAChangeRestoresTheValueInTheHost)
{
    // Link a unit first, through the selector.
    bringEditorToFront();
    Picture picture;
    ASSERT_TRUE (stepUntilSelectorShown (picture));
    const auto buttons = rowButtons (picture);
    ASSERT_EQ (buttons.size(), 2u);
    clickAt (buttons[0].first, buttons[0].second);
    ASSERT_TRUE (idleUntilPicture (showsConnected, 5000, picture));

    // The next-snapshot arrow: one gesture on SNAPSHOTS, reported to the host.
    using E = vsthost::HostEvent;
    plugin->clearEvents();
    clickAt (nextSnapshotX, barY);

    auto hasAutomate = [] (float value) {
        return [value] (const std::vector<E>& events) {
            for (auto& e : events)
                if (e.kind == E::automate && e.index == 18 && std::abs (e.value - value) < 1e-6f)
                    return true;

            return false;
        };
    };

    auto ended = [] (const std::vector<E>& events) {
        return std::any_of (events.begin(), events.end(), [] (auto& e) { return e.kind == E::endEdit && e.index == 18; });
    };

    ASSERT_TRUE (idleUntilEvents (hasAutomate (1.0f / 31.0f), 3000));
    ASSERT_TRUE (idleUntilEvents (ended, 3000));
    EXPECT_FLOAT_EQ (plugin->getParameter (18), 1.0f / 31.0f);

    // Undo, with the pointer: the host hears the value go back.
    plugin->clearEvents();
    clickAt (undoX, barY);
    ASSERT_TRUE (idleUntilEvents (hasAutomate (0.0f), 3000)) << "undo did not reach the host";
    EXPECT_EQ (plugin->getParameter (18), 0.0f);
}

TEST_F (MenuWindow, TheFirstWindowBlinksAndItsSelectorFollowsTheUnits)
{
    // The window opened at once after the plug-in was made, before any connect attempt: two
    // free units, none linked, so the USB icon blinks.
    Picture picture;
    ASSERT_TRUE (idleUntilPicture (usbBlue, 3000, picture)) << "the USB icon never turned blue";
    ASSERT_TRUE (idleUntilPicture (usbGrey, 3000, picture)) << "the USB icon stayed blue";
    ASSERT_TRUE (idleUntilPicture (usbBlue, 3000, picture)) << "the USB icon does not blink";

    bringEditorToFront();
    ASSERT_TRUE (stepUntilSelectorShown (picture));
    ASSERT_EQ (rowButtons (picture).size(), 2u) << "both units listed";

    // The second unit unplugged while the selector is open: its row goes.
    hooks->setAttached (1, 0);
    ASSERT_TRUE (idleUntilPicture ([] (const Picture& p) { return selectorShown (p) && rowButtons (p).size() == 1u; }, 5000, picture))
        << "the selector kept the unplugged unit's row: shown " << selectorShown (picture) << ", rows " << rowButtons (picture).size();

    // CONNECT on the remaining row links that unit.
    const auto buttons = rowButtons (picture);
    ASSERT_EQ (buttons.size(), 1u);
    clickAt (buttons[0].first, buttons[0].second);
    ASSERT_TRUE (idleUntilPicture (showsConnected, 5000, picture));
    EXPECT_EQ (hooks->isOpen (0), 1);
}

TEST_F (MenuWindow, EscapeKeepsTheSelectorClosedWhileTheUnitsStayTheSame)
{
    bringEditorToFront();
    Picture picture;
    ASSERT_TRUE (stepUntilSelectorShown (picture));

    window->clearReceivedKeys();
    ASSERT_TRUE (window->typeKey ("Escape"));
    ASSERT_TRUE (idleUntilPicture ([] (const Picture& p) { return ! selectorShown (p); }, 3000, picture)) << "Escape left it open";
    EXPECT_TRUE (window->keysReceived().empty()) << "the selector's key reached the host's window too";

    // Closed, it leaves the host its keys again.
    ASSERT_TRUE (window->typeKey ("space"));
    EXPECT_TRUE (windowdriving::idleUntil (*plugin, *window, [this] { return window->keysReceived().size() >= 2; }))
        << "the host's window did not get space";

    // The same two free units for three more attempts: it stays closed.
    for (int i = 0; i < 3; ++i)
    {
        stepConnectTimer();
        ASSERT_TRUE (capture (picture));
        EXPECT_FALSE (selectorShown (picture)) << "opened again by attempt " << i + 1;
    }

    // The USB icon blinks meanwhile, and a click on it opens the selector.
    ASSERT_TRUE (idleUntilPicture (usbBlue, 3000, picture));
    ASSERT_TRUE (idleUntilPicture (usbGrey, 3000, picture));
    clickAt (usbX + 12, barY);
    ASSERT_TRUE (idleUntilPicture (selectorShown, 3000, picture)) << "the USB icon did not open it";
    EXPECT_EQ (rowButtons (picture).size(), 2u);

    // Dismissed with a click elsewhere: the next attempt leaves it closed too.
    clickAt (usbX - 80, barY);
    ASSERT_TRUE (idleUntilPicture ([] (const Picture& p) { return ! selectorShown (p); }, 3000, picture));
    stepConnectTimer();
    ASSERT_TRUE (capture (picture));
    EXPECT_FALSE (selectorShown (picture));
}

TEST_F (MenuWindow, ADragWhileTheTimerAsksForTheSelectorReachesTheHostWhole)
{
    bringEditorToFront();
    using E = vsthost::HostEvent;
    plugin->settle();
    plugin->clearEvents();

    // 35 steps of 2 pixels up INPUT, with a connect attempt (which asks for the selector)
    // after every fifth step.
    constexpr int steps = 35;
    ASSERT_TRUE (window->movePointer (inputX, inputY));
    idleFor (60);
    ASSERT_TRUE (window->pressButton (1));
    idleFor (60);

    std::vector<float> values;
    Picture picture;

    for (int i = 1; i <= steps; ++i)
    {
        ASSERT_TRUE (window->movePointer (inputX, inputY - 2 * i));
        idle();
        plugin->settle();

        if (values.empty() || plugin->getParameter (1) != values.back())
            values.push_back (plugin->getParameter (1));

        if (i % 5 == 0)
        {
            stepConnectTimer();
            ASSERT_TRUE (capture (picture));
            EXPECT_FALSE (selectorShown (picture)) << "the selector opened in the middle of the drag, step " << i;
        }
    }

    ASSERT_TRUE (window->releaseButton (1));
    ASSERT_TRUE (idleUntilEvents ([] (auto& e) {
        return std::any_of (e.begin(), e.end(), [] (auto& x) { return x.kind == E::endEdit && x.index == 1; });
    },
                                  3000));

    std::vector<E> input;
    for (auto& e : plugin->events())
        if (e.index == 1)
            input.push_back (e);

    ASSERT_GE (input.size(), 3u);
    EXPECT_EQ (input.front().kind, E::beginEdit);
    EXPECT_EQ (input.back().kind, E::endEdit);
    EXPECT_EQ (std::count_if (input.begin(), input.end(), [] (auto& e) { return e.kind == E::beginEdit; }), 1) << "one gesture";
    EXPECT_EQ ((int) input.size() - 2, (int) values.size()) << "every value of the drag reached the host";
    EXPECT_GE (values.size(), (size_t) steps - 2);

    // The drag over, the next attempt shows the selector.
    ASSERT_TRUE (stepUntilSelectorShown (picture));
}

TEST_F (MenuWindow, AProjectSavedAfterDisconnectListsTheUnitsAndConnectLinks)
{
    // Linked, then DISCONNECT in the selector, then the project saved.
    bringEditorToFront();
    Picture picture;
    ASSERT_TRUE (stepUntilSelectorShown (picture));
    auto buttons = rowButtons (picture);
    ASSERT_EQ (buttons.size(), 2u);
    clickAt (buttons[0].first, buttons[0].second);
    ASSERT_TRUE (idleUntilPicture (showsConnected, 5000, picture));

    clickAt (usbX + 12, barY);
    ASSERT_TRUE (idleUntilPicture ([] (const Picture& p) { return selectorShown (p) && rowButtons (p).size() == 2u; }, 5000, picture))
        << "rows " << rowButtons (picture).size();
    buttons = rowButtons (picture);
    clickAt (buttons[0].first, buttons[0].second);   // DISCONNECT on the linked unit
    ASSERT_TRUE (idleUntilPicture ([] (const Picture& p) { return ! showsConnected (p) && ! selectorShown (p); }, 5000, picture));
    const auto chunk = plugin->getChunk();
    ASSERT_FALSE (chunk.empty());

    // The project opened again: a new instance, its state, then its window.
    plugin->closeEditor();
    plugin.reset();
    plugin = std::make_unique<vsthost::Plugin> (library());
    ASSERT_TRUE (plugin->isLoaded());
    plugin->setChunk (chunk);
    ASSERT_TRUE (plugin->openEditor (window->getWindowId()));
    bringEditorToFront();

    // No unit wanted: no attempt asks for the selector.
    for (int i = 0; i < 2; ++i)
    {
        stepConnectTimer();
        ASSERT_TRUE (capture (picture));
        EXPECT_FALSE (selectorShown (picture));
    }

    // The USB icon lists both units (each with CONNECT once the new manager has probed it:
    // the open selector follows), and CONNECT links one.
    clickAt (usbX + 12, barY);
    ASSERT_TRUE (idleUntilPicture ([] (const Picture& p) { return selectorShown (p) && rowButtons (p).size() == 2u; }, 5000, picture))
        << "the selector does not list both units";
    buttons = rowButtons (picture);
    clickAt (buttons[1].first, buttons[1].second);
    ASSERT_TRUE (idleUntilPicture (showsConnected, 5000, picture)) << "CONNECT did not link";
    EXPECT_EQ (hooks->isOpen (1), 1);
}

namespace
{
struct SelectorKeysCase
{
    const char* name;
    std::vector<const char*> keys;   // typed into the open selector
    int unit;                        // the unit whose button they press
};

void PrintTo (const SelectorKeysCase& c, std::ostream* os)
{
    *os << c.name;
}

struct SelectorKeys : MenuWindow, ::testing::WithParamInterface<SelectorKeysCase>
{
};
}

// The selector's keys are its own: the focus lies on the first row's button, Tab moves it to
// the next, and Return, keypad Enter or space press the focused one, as they choose an item in
// the menus. The chosen unit is linked, the selector closes and the host has its keys again.
TEST_P (SelectorKeys, ReturnAndSpacePressTheFocusedButton)
{
    const auto& param = GetParam();
    bringEditorToFront();
    Picture picture;
    ASSERT_TRUE (stepUntilSelectorShown (picture));
    ASSERT_EQ (rowButtons (picture).size(), 2u);
    ASSERT_TRUE (windowdriving::idleUntil (*plugin, *window, [this] { return window->focusedTopLevelTitle() == "menu"; }))
        << "the selector has no keyboard focus; it lies with \"" << window->focusedTopLevelTitle() << "\"";

    window->clearReceivedKeys();

    for (const char* key : param.keys)
        ASSERT_TRUE (window->typeKey (key)) << key;

    ASSERT_TRUE (idleUntilPicture ([] (const Picture& p) { return showsConnected (p) && ! selectorShown (p); }, 5000, picture))
        << "no unit linked, the selector " << (selectorShown (picture) ? "open" : "closed");
    EXPECT_EQ (hooks->isOpen (param.unit), 1) << "the focused button's unit is not the linked one";
    EXPECT_EQ (hooks->isOpen (1 - param.unit), 0);
    EXPECT_TRUE (window->keysReceived().empty()) << "the selector's keys reached the host's window too";

    EXPECT_TRUE (windowdriving::idleUntil (*plugin, *window, [this] { return window->hasFocus(); }))
        << "the focus lies with \"" << window->focusedTopLevelTitle() << "\", not the host's window";
    ASSERT_TRUE (window->typeKey ("space"));
    EXPECT_TRUE (windowdriving::idleUntil (*plugin, *window, [this] { return window->keysReceived().size() >= 2; }))
        << "the host's window did not get space";
}

INSTANTIATE_TEST_SUITE_P (MenuWindow, SelectorKeys,
                          ::testing::Values (SelectorKeysCase { "Return", { "Return" }, 0 }, SelectorKeysCase { "KeypadEnter", { "KP_Enter" }, 0 },
                                             SelectorKeysCase { "Space", { "space" }, 0 },
                                             SelectorKeysCase { "TabThenReturn", { "Tab", "Return" }, 1 },
                                             SelectorKeysCase { "TabThenSpace", { "Tab", "space" }, 1 }),
                          [] (const ::testing::TestParamInfo<SelectorKeysCase>& info) { return std::string (info.param.name); });
