// The snapshot bar in a real X11 window of the project's VST 2 test host, driven by real pointer
// events, as a person at a DAW would use it.

#include <gtest/gtest.h>
#include "SnapshotRecall.h"
#include "WindowDriving.h"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
using snapshotrecall::distinctValue;
using snapshotrecall::recalledCount;
using snapshotrecall::recallEnded;
using snapshotrecall::snapshotsIndex;
using windowdriving::Picture;

vsthost::Library& barLibrary()
{
    static vsthost::Library lib (KR_PLUGIN_SO);
    return lib;
}

// The menu bar's "Snapshot:" button, which opens and closes the bar: inside it whatever the
// text widths of the centred group of buttons around it.
constexpr int snapshotBarButtonX = 286, snapshotBarButtonY = 12;

// Snapshot button "5" (index 4): top row, fifth 46 x 31 cell from x 8, the bar lying at y 25.
constexpr int buttonFiveX = 8 + 4 * 46 + 23, buttonFiveY = 25 + 4 + 15;

std::string shotPath()
{
    return windowdriving::pathInWorkingFolder ("snapshot-bar-screenshot.png");
}

struct SnapshotBarWindow : ::testing::Test
{
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "no X display; the test command runs under xvfb-run";

        ASSERT_TRUE (barLibrary().isOpen()) << barLibrary().getError();
        plugin = std::make_unique<vsthost::Plugin> (barLibrary());
        ASSERT_TRUE (plugin->isLoaded());
    }

    void TearDown() override
    {
        audio.reset();

        if (plugin != nullptr && window != nullptr)
            plugin->closeEditor();

        plugin.reset();
        window.reset();
    }

    /** Snapshot 4 gets values of its own through host automation; snapshot 0 is current again.
        Done before the window opens, while the plug-in's own message thread runs. */
    void fillSnapshotFour()
    {
        plugin->clearEvents();
        plugin->setParameter (snapshotsIndex, 4.0f / 31.0f);
        ASSERT_TRUE (plugin->waitForEvents (recallEnded, 5000));

        for (int i = 0; i < recalledCount; ++i)
            plugin->setParameter (i, distinctValue (4, i));

        plugin->clearEvents();
        plugin->setParameter (snapshotsIndex, 0.0f);
        ASSERT_TRUE (plugin->waitForEvents (recallEnded, 5000));

        for (int i = 0; i < recalledCount; ++i)
            ASSERT_NE (plugin->getParameter (i), distinctValue (4, i)) << "snapshot 0 differs in " << i;
    }

    void openWindow()
    {
        window = std::make_unique<vsthost::X11Window> (752, 645, "KR Olvex snapshot bar");
        ASSERT_TRUE (window->isOpen());
        ASSERT_TRUE (window->hasPointerInput()) << "the X server has no XTEST";
        audio = std::make_unique<windowdriving::AudioThread> (*plugin);
        ASSERT_TRUE (plugin->openEditor (window->getWindowId()));
        ASSERT_TRUE (idleUntil ([&] { return windowShowsItself(); }, 10000)) << "the window never painted";
    }

    /** Runs the host's loops until the condition holds. */
    bool idleUntil (const std::function<bool()>& condition, int timeoutMs)
    {
        return windowdriving::idleUntil (*plugin, *window, condition, timeoutMs);
    }

    /** Runs the host's loops until the recorded host events satisfy the condition. */
    bool idleUntilEvents (const std::function<bool (const std::vector<vsthost::HostEvent>&)>& done, int timeoutMs)
    {
        return windowdriving::idleUntilEvents (*plugin, *window, done, timeoutMs);
    }

    /** True once the host was asked for this size; the host then resizes its window. */
    bool sizeRequested (int width, int height, size_t after = 0)
    {
        const auto sizes = plugin->sizeRequests();

        for (size_t i = after; i < sizes.size(); ++i)
            if (sizes[i].width == width && sizes[i].height == height)
            {
                window->resize (width, height);
                return true;
            }

        return false;
    }

    bool takeShot (Picture& shot)
    {
        std::string error;
        return window->saveScreenshot (shotPath(), error) && windowdriving::readPng (shotPath(), shot);
    }

    /** The status strip's dark red "disconnected" is drawn. */
    bool windowShowsItself()
    {
        Picture shot;
        if (! takeShot (shot) || shot.height < 645)
            return false;

        int red = 0;
        for (int x = 415; x < 545; ++x)
            for (int y = shot.height - 20; y < shot.height; ++y)
                red += shot.at (x, y).r > 80 && shot.at (x, y).g < 30 ? 1 : 0;

        return red > 20;
    }

    /** The selector has slid all the way in: the frame of button 5's digits starts on row 33
        (the bar's background just above it) and the bottom row's frames on row 64. */
    bool barIsInPlace()
    {
        Picture shot;
        if (! takeShot (shot) || shot.height < 715)
            return false;

        const auto background = [&] (int x, int y) { const auto c = shot.at (x, y); return c.r == 0x1d && c.g == 0x1c && c.b == 0x1c; };
        const auto frame = [&] (int x, int y) { const auto c = shot.at (x, y); return c.r < 0x1a && c.g < 0x1a; };

        return background (buttonFiveX, 31) && frame (buttonFiveX, 35) && background (buttonFiveX, 62) && frame (buttonFiveX, 66);
    }

    /** The digits of top-row button index i are drawn in the bright red of the current snapshot. */
    bool buttonIsLit (int index)
    {
        Picture shot;
        if (! takeShot (shot) || shot.height < 715)
            return false;

        int lit = 0;
        for (int x = 8 + index * 46; x < 8 + (index + 1) * 46; ++x)
            for (int y = 29; y < 60; ++y)
                lit += shot.at (x, y).r > 200 && shot.at (x, y).g < 80 ? 1 : 0;

        return lit > 20;
    }

    std::unique_ptr<vsthost::Plugin> plugin;
    std::unique_ptr<vsthost::X11Window> window;
    std::unique_ptr<windowdriving::AudioThread> audio;
};
}

// The menu bar's "Snapshot:" button opens the bar.
TEST_F (SnapshotBarWindow, ChoosingSnapshotFiveInTheOpenBarRecallsItAndTheWindowGrowsAndShrinks)
{
    fillSnapshotFour();
    openWindow();
    EXPECT_FALSE (sizeRequested (752, 715)) << "not before the bar opens";

    // Open: the host is asked for the taller window at once, then the selector slides in.
    ASSERT_TRUE (window->click (snapshotBarButtonX, snapshotBarButtonY));
    ASSERT_TRUE (idleUntil ([&] { return sizeRequested (752, 715); }, 5000)) << "no request for 752 x 715";
    ASSERT_TRUE (idleUntil ([&] { return barIsInPlace(); }, 5000)) << "the bar never opened";
    EXPECT_TRUE (buttonIsLit (0)) << "snapshot 1 is current";
    EXPECT_FALSE (buttonIsLit (4));

    // Choose snapshot 5.
    plugin->clearEvents();
    ASSERT_TRUE (window->click (buttonFiveX, buttonFiveY));
    ASSERT_TRUE (idleUntilEvents (recallEnded, 5000)) << "no recall reached the host";

    std::vector<vsthost::HostEvent> choice;
    for (auto& e : plugin->takeEvents())
        if (e.index == snapshotsIndex)
            choice.push_back (e);

    ASSERT_EQ (choice.size(), 3u);
    EXPECT_EQ (choice[0].kind, vsthost::HostEvent::beginEdit);
    EXPECT_EQ (choice[1].kind, vsthost::HostEvent::automate);
    EXPECT_EQ (choice[1].value, 4.0f / 31.0f);
    EXPECT_EQ (choice[2].kind, vsthost::HostEvent::endEdit);
    EXPECT_EQ (plugin->getParameter (snapshotsIndex), 4.0f / 31.0f);

    for (int i = 0; i < recalledCount; ++i)
        EXPECT_FLOAT_EQ (plugin->getParameter (i), distinctValue (4, i)) << "parameter " << i;

    EXPECT_TRUE (idleUntil ([&] { return buttonIsLit (4) && ! buttonIsLit (0); }, 5000)) << "button 5 lit, 1 no longer";
    std::printf ("snapshot bar screenshot: %s\n", shotPath().c_str());

    // Close: after the slide and the pause the host is asked for the first size again.
    const auto asked = plugin->sizeRequests().size();
    ASSERT_TRUE (window->click (snapshotBarButtonX, snapshotBarButtonY));
    ASSERT_TRUE (idleUntil ([&] { return sizeRequested (752, 645, asked); }, 5000)) << "no request for 752 x 645";

    int width = 0, height = 0;
    ASSERT_TRUE (plugin->getEditorRect (width, height));
    EXPECT_EQ (width, 752);
    EXPECT_EQ (height, 645);
}
