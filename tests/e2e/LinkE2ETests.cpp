// The link to the units through the project's VST 2 test host, against the simulated-units build
// of the plug-in: the test plays the units' side through the hooks that build exports.

#include <gtest/gtest.h>
#include "VstHost.h"
#include "WindowDriving.h"
#include "SimHooks.h"
#include "hardware/tests/DefaultAnswer.h"

#include <chrono>
#include <memory>
#include <thread>

namespace
{
using Frame = olvexframes::Frame;

vsthost::Library& library()
{
    static vsthost::Library lib (KR_PLUGIN_SO);
    return lib;
}

/** The hooks, with the frames the tests read through them. */
struct Units : simhooks::Hooks
{
    Units() : Hooks (KR_PLUGIN_SO) {}

    Frame mainFrame (int u) const
    {
        Frame f {};
        getMain (u, f.data());
        return f;
    }

    /** The last output report without its report ID byte. */
    Frame lastAnswer (int u) const
    {
        Frame f {};
        std::uint8_t buffer[80] = {};
        const auto n = getReport (u, reportCount (u) - 1, buffer, (int) sizeof (buffer));
        EXPECT_EQ (n, 65);
        EXPECT_EQ (buffer[0], 0);
        std::copy (buffer + 1, buffer + 65, f.begin());
        return f;
    }
};

using simhooks::waitFor;

constexpr int connectIntervalMs = 1000;
constexpr int repeatIntervalMs = 1000;
constexpr int firstGestureMs = 300;

class LinkHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (library().isOpen()) << library().getError();
        units = std::make_unique<Units>();
        ASSERT_TRUE (units->ok());

        // The plug-in's clock stands still until a test steps it: its connect attempts, repeats
        // and gesture ends come when the test says.
        units->setManualClock (1);

        // Quiet units: the test sends each frame itself.
        for (int u = 0; u < KR_SIM_NUM_UNITS; ++u)
        {
            units->resetUnit (u);
            units->setPeriods (u, 0, 0);
            units->setMoving (u, 0);
            units->setAttached (u, 1);
        }
    }

    void TearDown() override
    {
        plugins.clear();

        if (units == nullptr)
            return;

        units->setManualClock (0);

        for (int u = 0; u < KR_SIM_NUM_UNITS; ++u)
        {
            units->resetUnit (u);
            units->setMoving (u, 1);
            units->setAttached (u, 1);
        }
    }

    vsthost::Plugin& newPlugin (vsthost::Identity identity = {})
    {
        plugins.push_back (std::make_unique<vsthost::Plugin> (library(), std::move (identity)));
        EXPECT_TRUE (plugins.back()->isLoaded());
        return *plugins.back();
    }

    /** Everything the instances have posted runs, the plug-in's clock moves on by ms, and what
        came due by it runs too, here and now. */
    void stepClock (int ms)
    {
        runPendingMessages();
        units->advanceClock (ms);
        runPendingMessages();
    }

    void runPendingMessages()
    {
        for (auto& p : plugins)
            p->runPendingMessages();
    }

    /** The instances' connect timers make their attempts: the first one starts the unit manager,
        which then probes the attached units; a later one claims. */
    void connectTick() { stepClock (connectIntervalMs); }

    /** The manager opens a new unit for a moment to read its number from a main frame. */
    bool letProbeRead (int u)
    {
        if (! waitFor ([&] { return units->isOpen (u) == 1; }, 3000))
            return false;

        units->sendMain (u);
        return waitFor ([&] { return units->isOpen (u) == 0; }, 3000);
    }

    /** Sends one main frame and tells how many answers it brought, once the plug-in's HID
        thread has handled it. */
    int sendMain (int u)
    {
        const auto before = units->reportCount (u);
        EXPECT_EQ (units->sendMain (u), 1);
        EXPECT_TRUE (units->settle());
        return units->reportCount (u) - before;
    }

    /** The next connect attempt claims the unit (it opens for good); the link then goes into
        normal running. */
    void linkAndRun (int u)
    {
        connectTick();
        ASSERT_TRUE (waitFor ([&] { return units->isOpen (u) == 1; }, 3000));
        ASSERT_EQ (sendMain (u), 0);
        ASSERT_EQ (sendMain (u), 1);
        ASSERT_EQ (sendMain (u), 0);
    }

    /** Unit 0 unplugged 300 ms after the other instance's attempt and plugged in again 300 ms
        later: the holder's next attempt is due 1000 ms after the loss, the other's 300 ms
        before it. The other's attempt leaves the unit closed; the holder's opens it. */
    void replugWithTheOtherTickingFirst()
    {
        stepClock (300);
        units->setAttached (0, 0);
        ASSERT_TRUE (waitFor ([&] { return units->isOpen (0) == 0; }, 10000));
        ASSERT_TRUE (units->settle());
        stepClock (300);
        units->setAttached (0, 1);
        ASSERT_TRUE (letProbeRead (0));

        stepClock (400);   // the other's attempt only
        ASSERT_TRUE (units->settle());
        EXPECT_EQ (units->isOpen (0), 0);
        stepClock (300);   // the holder's
        ASSERT_TRUE (waitFor ([&] { return units->isOpen (0) == 1; }, 3000));
    }

    std::unique_ptr<Units> units;
    std::vector<std::unique_ptr<vsthost::Plugin>> plugins;
};
}

TEST_F (LinkHost, TheOnlyUnitIsClaimedAndAnsweredWithThePlugInsValues)
{
    units->setAttached (1, 0);
    newPlugin();
    connectTick();
    ASSERT_TRUE (letProbeRead (0));
    connectTick();
    ASSERT_TRUE (waitFor ([&] { return units->isOpen (0) == 1; }, 3000));

    EXPECT_EQ (sendMain (0), 0);   // kept, not answered
    const auto second = units->mainFrame (0);
    ASSERT_EQ (sendMain (0), 1);
    EXPECT_EQ (units->lastAnswer (0), olvexframes::defaultAnswerTo (second));
    EXPECT_EQ (sendMain (0), 0);   // the unit took it: an equal frame is not answered

    // Meter frames are never answered.
    for (int i = 0; i < 5; ++i)
        units->sendMeter (0);

    ASSERT_TRUE (units->settle());
    EXPECT_EQ (units->reportCount (0), 1);
}

TEST_F (LinkHost, AHostChangeGoesOutInTheNextMainFrameAndStopsAfterTheEcho)
{
    units->setAttached (1, 0);
    auto& plugin = newPlugin();
    connectTick();
    ASSERT_TRUE (letProbeRead (0));
    linkAndRun (0);

    plugin.setParameter (1, 0.5f);   // INPUT LEVEL
    plugin.runPendingMessages();     // the registry, and with it the link, has it
    ASSERT_EQ (sendMain (0), 1);
    EXPECT_EQ (units->lastAnswer (0)[11], 100);
    EXPECT_EQ (sendMain (0), 0);
    stepClock (repeatIntervalMs + 100);
    EXPECT_EQ (sendMain (0), 0);   // confirmed: no repeat
}

TEST_F (LinkHost, AUnitThatNeverEchoesGetsTheValueAgainEachSecond)
{
    units->setAttached (1, 0);
    auto& plugin = newPlugin();
    connectTick();
    ASSERT_TRUE (letProbeRead (0));
    linkAndRun (0);

    units->setEcho (0, 1);
    plugin.setParameter (7, 0.5f);   // VELTRIX
    plugin.runPendingMessages();
    ASSERT_EQ (sendMain (0), 1);

    // A main frame every 100 ms for 2.3 s: answered once a second, always with the value.
    std::vector<int> answeredAt;

    for (int t = 100; t <= 2300; t += 100)
    {
        stepClock (100);

        if (sendMain (0) == 1)
        {
            answeredAt.push_back (t);
            EXPECT_EQ (units->lastAnswer (0)[17], 50);
        }
    }

    EXPECT_EQ (answeredAt, (std::vector<int> { 1000, 2000 }));
}

TEST_F (LinkHost, TheHostSeesAChangeMadeOnTheUnitAsAutomationInsideBeginAndEnd)
{
    units->setAttached (1, 0);
    auto& plugin = newPlugin();
    connectTick();
    ASSERT_TRUE (letProbeRead (0));
    linkAndRun (0);
    plugin.clearEvents();

    // A host that processes, as a DAW does: the host hears the gesture as it happens.
    windowdriving::AudioThread audio (plugin);

    auto frame = units->mainFrame (0);
    frame[12] = 100;   // OUTPUT LEVEL to 0.5, turned on the unit
    units->setMain (0, frame.data());
    EXPECT_EQ (sendMain (0), 0);

    using E = vsthost::HostEvent;
    ASSERT_TRUE (plugin.waitForEvents ([] (auto& e) { return e.size() >= 2; }, 10000));

    // The gesture ends 300 ms after a single value, by the plug-in's clock: not a millisecond
    // before, but then at once. The host has heard all there is once the pending messages and
    // two more blocks have run, whichever thread tells it.
    stepClock (firstGestureMs - 1);
    ASSERT_TRUE (audio.waitForBlocks (2));
    EXPECT_EQ (plugin.events().size(), 2u) << "the gesture ended early";
    stepClock (1);
    ASSERT_TRUE (plugin.waitForEvents ([] (auto& e) { return e.size() >= 3; }, 10000));

    const auto events = plugin.takeEvents();
    ASSERT_EQ (events.size(), 3u);
    EXPECT_EQ (events[0].kind, E::beginEdit);
    EXPECT_EQ (events[0].index, 2);
    EXPECT_EQ (events[1].kind, E::automate);
    EXPECT_EQ (events[1].index, 2);
    EXPECT_EQ (events[1].value, 0.5f);
    EXPECT_EQ (events[2].kind, E::endEdit);
    EXPECT_EQ (events[2].index, 2);
    EXPECT_EQ (plugin.getParameter (2), 0.5f);
    EXPECT_EQ (sendMain (0), 0);   // not sent back to the unit
}

TEST_F (LinkHost, InArdourWhatTheUnitDoesWhileTheHostDoesNotProcessReachesItWholeFromInsideProcessReplacing)
{
    // Ardour stops calling processReplacing while the plug-in is deactivated (effMainsChanged
    // off), and any host may simply stop calling it. Told from any other thread meanwhile,
    // Ardour crashes while automation records.
    using E = vsthost::HostEvent;
    units->setAttached (1, 0);
    auto& plugin = newPlugin (vsthost::Identity::ardour());
    connectTick();
    ASSERT_TRUE (letProbeRead (0));
    linkAndRun (0);

    std::mutex lock;
    std::vector<bool> inside;
    plugin.setEditHandler ([&] (const E&) {
        const std::lock_guard<std::mutex> g (lock);
        inside.push_back (windowdriving::AudioThread::isInsideBlock());
    });

    constexpr int effMainsChanged = 12;
    int byte = 30;

    for (const bool suspended : { true, false })
    {
        SCOPED_TRACE (suspended ? "suspended" : "not processing");

        {
            // The host processes a while, and hears whatever the link had to tell.
            windowdriving::AudioThread audio (plugin);
            ASSERT_TRUE (audio.waitForBlocks (3));
        }

        plugin.clearEvents();
        {
            const std::lock_guard<std::mutex> g (lock);
            inside.clear();
        }

        if (suspended)
            plugin.dispatch (effMainsChanged, 0, 0);

        // Stopped for a while, then INPUT turned on the unit 20 times, its gestures ending in
        // between, then ten minutes more.
        stepClock (1500);

        for (int n = 0; n < 20; ++n)
        {
            byte = 10 + (byte + 17 - 10) % 181;
            auto frame = units->mainFrame (0);
            frame[11] = (std::uint8_t) byte;
            units->setMain (0, frame.data());
            EXPECT_EQ (sendMain (0), 0) << "sent back to the unit";
            stepClock (n % 3 == 0 ? 1200 : 100);
        }

        stepClock (600000);
        EXPECT_TRUE (plugin.events().empty()) << "told while the host did not process";

        // The host reads the unit's value at once.
        EXPECT_NEAR (plugin.getParameter (1), (float) byte / 200.0f, 1.0e-6f);

        if (suspended)
            plugin.dispatch (effMainsChanged, 0, 1);

        windowdriving::AudioThread audio (plugin);
        ASSERT_TRUE (plugin.waitForEvents ([] (auto& e) { return e.size() >= 3; }, 10000));
        ASSERT_TRUE (audio.waitForBlocks (3));

        const auto events = plugin.events();
        ASSERT_EQ (events.size(), 3u);
        EXPECT_EQ (events[0].kind, E::beginEdit);
        EXPECT_EQ (events[1].kind, E::automate);
        EXPECT_EQ (events[1].value, plugin.getParameter (1));
        EXPECT_EQ (events[2].kind, E::endEdit);

        for (const auto& e : events)
        {
            EXPECT_EQ (e.index, 1);
            EXPECT_EQ (e.thread, audio.id()) << "told outside the host's audio thread";
        }

        const std::lock_guard<std::mutex> g (lock);
        EXPECT_EQ (inside, (std::vector<bool> { true, true, true })) << "told outside processReplacing";
    }
}

TEST_F (LinkHost, AStateLoadIsAnsweredWithTheLoadedValues)
{
    units->setAttached (1, 0);
    auto& plugin = newPlugin();
    connectTick();
    ASSERT_TRUE (letProbeRead (0));
    linkAndRun (0);

    plugin.setParameter (9, 1.0f);   // WIDTH
    plugin.runPendingMessages();
    const auto chunk = plugin.getChunk();
    plugin.setParameter (9, 0.0f);
    plugin.runPendingMessages();
    ASSERT_EQ (sendMain (0), 1);
    EXPECT_EQ (units->lastAnswer (0)[18], 0xB0);
    ASSERT_EQ (sendMain (0), 0);

    plugin.setChunk (chunk);
    plugin.runPendingMessages();   // the load is announced
    ASSERT_EQ (sendMain (0), 1);
    EXPECT_EQ (units->lastAnswer (0)[18], 0x50);
}

TEST_F (LinkHost, UnplugAndReplugReclaimsTheUnitByItsNumber)
{
    units->setAttached (1, 0);
    newPlugin();
    connectTick();
    ASSERT_TRUE (letProbeRead (0));
    linkAndRun (0);

    units->setAttached (0, 0);
    ASSERT_TRUE (waitFor ([&] { return units->isOpen (0) == 0; }, 10000));
    stepClock (300);   // replugged a moment later
    units->setAttached (0, 1);
    ASSERT_TRUE (letProbeRead (0));   // the manager probes it by itself
    connectTick();
    ASSERT_TRUE (waitFor ([&] { return units->isOpen (0) == 1; }, 3000));
    EXPECT_EQ (sendMain (0), 0);
    EXPECT_EQ (sendMain (0), 1);
}

TEST_F (LinkHost, AfterAReplugTheHolderGetsItsUnitBackThoughTheOtherInstanceTicksFirst)
{
    units->setAttached (1, 0);
    auto& holder = newPlugin();
    connectTick();
    ASSERT_TRUE (letProbeRead (0));
    linkAndRun (0);

    // A second instance, never linked: its attempts come a second apart from its start on.
    auto& other = newPlugin();
    runPendingMessages();
    holder.setParameter (1, 0.25f);   // INPUT LEVEL
    other.setParameter (1, 0.75f);
    runPendingMessages();
    ASSERT_EQ (sendMain (0), 1);
    ASSERT_EQ (units->lastAnswer (0)[11], 50);
    ASSERT_EQ (sendMain (0), 0);
    connectTick();   // the other's attempt: the unit is held
    ASSERT_TRUE (units->settle());

    const auto answersBefore = units->reportCount (0);
    ASSERT_NO_FATAL_FAILURE (replugWithTheOtherTickingFirst());

    // The unit keeps the holder's settings: only the holder answers it, with its own values.
    EXPECT_EQ (sendMain (0), 0);
    ASSERT_EQ (sendMain (0), 1);
    EXPECT_EQ (units->lastAnswer (0)[11], 50);
    holder.setParameter (1, 0.5f);
    other.setParameter (1, 1.0f);
    runPendingMessages();
    ASSERT_EQ (sendMain (0), 1);
    EXPECT_EQ (units->lastAnswer (0)[11], 100);
    EXPECT_EQ (units->reportCount (0), answersBefore + 2);
}

TEST_F (LinkHost, AfterEachReplugTheHolderGetsItsUnitBackThoughADuplicateOfItTicksFirst)
{
    units->setAttached (1, 0);
    auto& holder = newPlugin();
    connectTick();
    ASSERT_TRUE (letProbeRead (0));
    linkAndRun (0);
    holder.setParameter (1, 0.25f);   // INPUT LEVEL
    runPendingMessages();
    ASSERT_EQ (sendMain (0), 1);
    ASSERT_EQ (units->lastAnswer (0)[11], 50);
    ASSERT_EQ (sendMain (0), 0);

    // The host duplicates the track: a new instance is given the holder's state, unit number
    // included, and then its own INPUT. Its attempts come a second apart from its start on.
    auto& copy = newPlugin();
    copy.setChunk (holder.getChunk());
    copy.setParameter (1, 0.75f);
    runPendingMessages();
    const auto answersBefore = units->reportCount (0);
    connectTick();   // the copy's attempt: the unit is held
    ASSERT_TRUE (units->settle());

    for (int round = 1; round <= 2; ++round)
    {
        SCOPED_TRACE ("replug " + std::to_string (round));

        ASSERT_NO_FATAL_FAILURE (replugWithTheOtherTickingFirst());
        EXPECT_EQ (sendMain (0), 0);
        ASSERT_EQ (sendMain (0), 1);

        stepClock (700);   // the copy's next attempt, while the holder holds the unit
        ASSERT_TRUE (units->settle());
    }

    // The unit heard only the holder, with its own INPUT, and never the copy's.
    ASSERT_EQ (units->reportCount (0), answersBefore + 2);

    for (int i = answersBefore; i < units->reportCount (0); ++i)
    {
        std::uint8_t report[80] = {};
        ASSERT_EQ (units->getReport (0, i, report, (int) sizeof (report)), 65);
        EXPECT_EQ (report[1 + 11], 50) << i;
    }
}

TEST_F (LinkHost, TwoInstancesAndOneUnitOnlyOneHoldsItAndOnlyItAnswers)
{
    units->setAttached (1, 0);
    newPlugin();
    newPlugin();
    connectTick();
    ASSERT_TRUE (letProbeRead (0));
    linkAndRun (0);

    // Each frame is answered once at most: the unit has one holder.
    plugins[0]->setParameter (1, 0.25f);
    plugins[1]->setParameter (1, 0.75f);
    plugins[0]->runPendingMessages();
    connectTick();   // the other's connect attempts come and go
    connectTick();
    ASSERT_TRUE (units->settle());
    EXPECT_EQ (sendMain (0), 1);
    const auto input = units->lastAnswer (0)[11];
    EXPECT_TRUE (input == 50 || input == 150) << (int) input;
    EXPECT_EQ (sendMain (0), 0);
}

TEST_F (LinkHost, TwoUnitsAndNoStoredNumberNeitherIsClaimed)
{
    newPlugin();
    newPlugin();
    connectTick();
    ASSERT_TRUE (letProbeRead (0));
    ASSERT_TRUE (letProbeRead (1));
    connectTick();   // two connect attempts
    connectTick();
    ASSERT_TRUE (units->settle());
    EXPECT_EQ (units->isOpen (0), 0);
    EXPECT_EQ (units->isOpen (1), 0);
}

TEST_F (LinkHost, AStoredNumberHeldByAnotherInstanceIsNeitherTakenNorReplaced)
{
    units->setAttached (1, 0);
    auto& a = newPlugin();
    connectTick();
    ASSERT_TRUE (letProbeRead (0));
    linkAndRun (0);

    // The second instance restores the first one's state, with its unit number.
    units->setAttached (1, 1);
    ASSERT_TRUE (letProbeRead (1));
    auto& b = newPlugin();
    b.setChunk (a.getChunk());
    b.runPendingMessages();
    connectTick();   // two connect attempts
    connectTick();
    ASSERT_TRUE (units->settle());
    EXPECT_EQ (units->isOpen (1), 0);   // the free unit is not its unit
    EXPECT_EQ (sendMain (0), 0);
    EXPECT_EQ (units->reportCount (1), 0);
}

TEST_F (LinkHost, ADragInTheWindowReachesTheUnitAsItsFieldByte)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no X display; the test command runs under xvfb-run";

    using namespace windowdriving;
    units->setAttached (1, 0);
    auto& plugin = newPlugin();
    connectTick();
    ASSERT_TRUE (letProbeRead (0));
    linkAndRun (0);

    vsthost::X11Window window (752, 645, "KR Olvex linked");
    ASSERT_TRUE (window.isOpen());
    ASSERT_TRUE (window.hasPointerInput()) << "the X server has no XTEST extension";
    ASSERT_TRUE (plugin.openEditor (window.getWindowId()));

    struct CloseEditor
    {
        vsthost::Plugin& p;
        ~CloseEditor() { p.closeEditor(); }
    } closeEditor { plugin };

    Picture shot;
    const auto path = pathInWorkingFolder ("linked-controls-screenshot.png");
    const auto grey = [] (Rgb c) { return c.r == 0x80 && c.g == 0x80 && c.b == 0x80; };
    ASSERT_TRUE (idleUntilScreenShows (plugin, window, path, shot, [&] (const Picture& p) { return p.count (130, 280, 1, 90, grey) == 90; }));
    plugin.clearEvents();

    // OUTPUT LEVEL from 0.75 up 25 pixels, a tenth of its range: 0.85, which the unit's byte 12
    // carries as 0.85 x 200 + 0.5 truncated, 170.
    AudioThread audio (plugin);
    ASSERT_TRUE (drag (plugin, window, 521 + 64, 276 + 49, 521 + 64, 276 + 49 - 25, 5));
    ASSERT_TRUE (idleUntilEvents (plugin, window, [] (auto& e) { return hasEvent (e, vsthost::HostEvent::endEdit, 2); }));
    ASSERT_EQ (plugin.getParameter (2), 0.85f);

    auto expected = units->mainFrame (0);
    const auto before = units->reportCount (0);
    ASSERT_EQ (units->sendMain (0), 1);
    ASSERT_TRUE (idleUntil (plugin, window, [&] { return units->reportCount (0) > before; }));

    // The unit's own frame with only the dragged field written.
    expected[0] = 0x80;
    expected[12] = 170;
    EXPECT_EQ (units->lastAnswer (0), expected);
    EXPECT_EQ (units->reportCount (0), before + 1);
}
