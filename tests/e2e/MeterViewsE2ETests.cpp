// The meter area in the plug-in's window, as a host shows it: the simulated-units build linked
// to a unit whose readings move, each of the three meter views in turn, and a pop-up menu over
// the history graph. Screenshots are written beside the test.

#include <gtest/gtest.h>
#include "SimHooks.h"
#include "WindowDriving.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

vsthost::Library& library()
{
    static vsthost::Library lib (KR_PLUGIN_SO);
    return lib;
}

using simhooks::Hooks;
using windowdriving::pathInWorkingFolder;
using windowdriving::Picture;
using windowdriving::Rgb;

constexpr int connectIntervalMs = 1000;

/** The chunk with "METERS VIEW" set to view. */
bool withMetersView (std::vector<unsigned char>& chunk, int view)
{
    const auto at = windowdriving::settingIntOffset (chunk, "METERS VIEW");

    if (at == chunk.size())
        return false;

    for (size_t b = 0; b < 4; ++b)
        chunk[at + b] = (unsigned char) ((unsigned) view >> (8 * b));

    return true;
}

// Where the views draw, in the window: the meter area lies under the 25-pixel menu bar.
constexpr int areaX = 0, areaY = 25, areaW = 650, areaH = 250;

bool scaleLine (Rgb c) { return c.r == c.g && c.g == c.b && c.r >= 0x30 && c.r <= 0x80; }   // grey, over two rows
bool darkGrey (Rgb c) { return c.r == 0x55 && c.g == 0x55 && c.b == 0x55; }
bool blue (Rgb c) { return c.b > c.r + 20 && c.b > c.g + 20; }   // lit or masked gain-reduction lamps
bool menuGrey (Rgb c) { return c.r == 0x40 && c.g == 0x40 && c.b == 0x40; }

/** What tells each view apart on screen. */
bool showsView (const Picture& p, int view)
{
    switch (view)
    {
        case 0: return p.count (areaX + 57, areaY + 177, 376, 40, blue) > 2000;    // gain-reduction bars
        case 1: return p.count (areaX + 30, areaY + 74, 570, 2, scaleLine) > 500   // scale lines
            && p.count (areaX + 57, areaY + 177, 376, 40, blue) == 0;
        default: return p.count (areaX + 30, areaY + 35, 590, 1, darkGrey) > 400   // top grid line
            && p.count (areaX + 30, areaY + 35 + 195, 590, 1, darkGrey) > 300;     // bottom grid line
    }
}

struct MeterViewsWindow : ::testing::Test
{
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "no X display; the test command runs under xvfb-run";

        ASSERT_TRUE (library().isOpen()) << library().getError();
        hooks = std::make_unique<Hooks> (KR_PLUGIN_SO);
        ASSERT_TRUE (hooks->ok());

        // The plug-in's clock stands still: the test makes its connect attempts (linkTheUnit).
        hooks->setManualClock (1);

        // One unit, so the plug-in claims it by itself; quiet until it is linked, then main
        // frames every 100 ms and meter frames every 30 ms, with moving readings.
        for (int u = 0; u < KR_SIM_NUM_UNITS; ++u)
            hooks->resetUnit (u);

        hooks->setAttached (1, 0);
        hooks->setAttached (0, 1);
        hooks->setPeriods (0, 0, 0);
        hooks->setMoving (0, 1);

        plugin = std::make_unique<vsthost::Plugin> (library());
        ASSERT_TRUE (plugin->isLoaded());
        window = std::make_unique<vsthost::X11Window> (752, 645, "KR Olvex meters");
        ASSERT_TRUE (window->isOpen());
    }

    void TearDown() override
    {
        if (plugin != nullptr)
            plugin->closeEditor();

        plugin.reset();
        window.reset();

        if (hooks != nullptr && hooks->ok())
        {
            hooks->setAttached (1, 1);
            hooks->setPeriods (0, 0, 0);
            hooks->setManualClock (0);
        }
    }

    /** Two connect attempts made by steps of the plug-in's clock: the first starts the unit
        manager, which probes the quiet unit for its number; the second claims it, and the unit
        then sends its frames. */
    void linkTheUnit()
    {
        plugin->idle();   // the connect timer has started
        hooks->advanceClock (connectIntervalMs);
        ASSERT_TRUE (idleUntil ([&] { return hooks->isOpen (0) == 1; }, 10000)) << "no probe";
        ASSERT_EQ (hooks->sendMain (0), 1);
        ASSERT_TRUE (idleUntil ([&] { return hooks->isOpen (0) == 0; }, 10000)) << "the probe did not end";

        hooks->setPeriods (0, 100, 30);
        hooks->advanceClock (connectIntervalMs);
        ASSERT_TRUE (idleUntil ([&] { return hooks->isOpen (0) == 1; }, 10000)) << "the unit was not claimed";
    }

    /** Host idle at about 60 Hz until the condition holds or the time is up. */
    bool idleUntil (const std::function<bool()>& condition, int timeoutMs)
    {
        const auto end = Clock::now() + std::chrono::milliseconds (timeoutMs);

        while (Clock::now() < end)
        {
            plugin->idle();
            window->pumpEvents();

            if (condition())
                return true;

            std::this_thread::sleep_for (std::chrono::milliseconds (16));
        }

        return condition();
    }

    /** What the screen shows over the window, pop-up menus (windows of their own) included. */
    Picture shoot (const std::string& name)
    {
        Picture p;
        std::string error;
        EXPECT_TRUE (window->saveScreenshot (pathInWorkingFolder (name), error, true)
                     && windowdriving::readPng (pathInWorkingFolder (name), p))
            << error;
        return p;
    }

    void setView (int view)
    {
        auto chunk = plugin->getChunk();
        ASSERT_TRUE (withMetersView (chunk, view));
        plugin->setChunk (chunk);
    }

    std::unique_ptr<Hooks> hooks;
    std::unique_ptr<vsthost::Plugin> plugin;
    std::unique_ptr<vsthost::X11Window> window;
};
}

TEST_F (MeterViewsWindow, EachViewShowsMovingReadingsThenAMenuOverTheGraphIsVisible)
{
    ASSERT_TRUE (plugin->openEditor (window->getWindowId()));

    // Linked: the unit is opened for good, and frames flow.
    linkTheUnit();
    ASSERT_FALSE (HasFatalFailure());

    const char* names[] = { "meter-view-bars.png", "meter-view-k-meter.png", "meter-view-history.png" };

    for (int view : { 0, 1, 2 })
    {
        SCOPED_TRACE (names[view]);
        setView (view);

        Picture first;
        ASSERT_TRUE (idleUntil ([&] { first = shoot (names[view]); return showsView (first, view); }, 10000))
            << "the view did not appear";

        // Moving readings: the meter area changes from one screenshot to a later one.
        Picture later;
        EXPECT_TRUE (idleUntil ([&] { later = shoot (names[view]);
                                      return showsView (later, view) && later.differences (first, areaX, areaY, areaW, areaH) > 200; },
                                10000))
            << "the readings do not move on screen";

        std::printf ("meter view %d screenshot: %s\n", view, pathInWorkingFolder (names[view]).c_str());
    }

    // A pop-up menu opened over the history graph lies above the graph's drawing. Its top-left
    // corner is the graph's centre: x 30 + 295, y 25 + 35 + 98 in the window.
    ASSERT_EQ (hooks->showMenu(), 1);
    Picture withMenu;
    EXPECT_TRUE (idleUntil ([&] { withMenu = shoot ("history-graph-menu.png");
                                  return hooks->menuIsOpen() == 1 && withMenu.count (330, 165, 60, 30, menuGrey) > 1000; }, 5000))
        << "the menu is not seen over the graph (open: " << hooks->menuIsOpen() << ")";
    std::printf ("menu over the history graph: %s\n", pathInWorkingFolder ("history-graph-menu.png").c_str());

    // The graph still draws beside the menu.
    EXPECT_TRUE (showsView (withMenu, 2));

    hooks->dismissMenus();
    EXPECT_TRUE (idleUntil ([&] { return hooks->menuIsOpen() == 0; }, 3000));
}

TEST_F (MeterViewsWindow, TheHistoryViewClosesAndOpensWhileFramesArrive)
{
    // The host closes the window while a rebuild or a repaint of the graph may still be pending:
    // nothing may be left to run on a view that is gone.
    ASSERT_TRUE (plugin->openEditor (window->getWindowId()));
    linkTheUnit();
    ASSERT_FALSE (HasFatalFailure());
    setView (2);
    plugin->closeEditor();

    for (int round = 0; round < 20; ++round)
    {
        ASSERT_TRUE (plugin->openEditor (window->getWindowId())) << "round " << round;

        for (int i = 0; i < round % 5; ++i)
        {
            plugin->idle();
            window->pumpEvents();
            std::this_thread::sleep_for (std::chrono::milliseconds (round % 3 * 10));
        }

        plugin->closeEditor();
    }

    ASSERT_TRUE (plugin->openEditor (window->getWindowId()));
    Picture shot;
    EXPECT_TRUE (idleUntil ([&] { shot = shoot ("history-after-reopening.png"); return showsView (shot, 2); }, 5000));
}
