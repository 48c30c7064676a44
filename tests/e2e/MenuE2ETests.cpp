// The menu bar and the device selector through the project's VST 2 test host, against the
// simulated-units build, driven by real X pointer events (XTEST) as a user's mouse would.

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

        // The buttons sit at the rows' right ends: find the column they cover, then their runs.
        for (int x = hostWidth - 1; x > usbX && column < 0; --x)
            if (p.count (x, 25, 1, 200, 0x1e, 0x1e, 0x1e, 3) > 30)
                column = x - 20;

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
    ASSERT_TRUE (idleUntilPicture (selectorShown, 5000, picture)) << "no device selector";
    EXPECT_FALSE (showsConnected (picture));
    EXPECT_EQ (hooks->isOpen (0), 0);
    EXPECT_EQ (hooks->isOpen (1), 0);

    // The second request a second later leaves the open selector where it is.
    idleFor (1200);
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
    ASSERT_TRUE (idleUntilPicture (selectorShown, 5000, picture));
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
