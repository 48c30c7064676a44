/*
 * Drives the snapshot bar's open and close animation on a clock the tests move, checking states,
 * the selector's y at given milliseconds and when onStateChanged fires. Opening waits a 200 ms
 * delay with the selector parked one bar height up at -70, then slides down for 350 ms. Closing
 * slides up for 350 ms, then holds a 100 ms pause before the selector is hidden. Requests during a
 * slide, the delay or the pause, requests without animation, resizing, the slide curve on its own
 * and one run on the real timer are traced.
 */
#include <gtest/gtest.h>
#include <kr_gui/kr_gui.h>
#include "support/Rendering.h"
#include "support/MessagePump.h"

namespace
{
using Bar = KrSnapshotsAnimated;

/** A closed bar of the window's size on a clock that only the test moves. */
struct SlideTest : ::testing::Test
{
    SlideTest()
    {
        bar.setSize (752, 70);
        // This runs before onStateChanged is assigned, so this first close is never recorded and
        // each test starts with an empty hooks list.
        bar.setShouldBeOpened (false, false);
        // The bar reads time only from now, so time stands still between calls to runTo.
        bar.setClock ([this] { return now; });
        bar.onStateChanged = [this] { hooks.push_back (bar.getState()); };
    }

    /** Moves the clock to t, a millisecond at a time, calling the bar's timer callback at each
        step (more often than its timer would: a call before a deadline must change nothing). */
    void runTo (double t)
    {
        while (now < t)
        {
            // jmin makes the last step land exactly on t, so a deadline such as start + 550 is
            // reached by the call that tests it.
            now = juce::jmin (t, now + 1.0);
            bar.timerCallback();
            // One y per step, so a whole stretch of the slide can be checked for direction with
            // is_sorted.
            ys.push_back (bar.selector.getY());
        }
    }

    int y() const { return bar.selector.getY(); }

    Bar bar;
    double now = 1000.0;   // any origin
    std::vector<Bar::State> hooks;
    std::vector<int> ys;
};
}

TEST_F (SlideTest, OpeningStaysParkedForTheDelayThenSlidesDownAndEndsOpen)
{
    const double start = now;
    bar.setShouldBeOpened (true, true);

    EXPECT_EQ (bar.getState(), Bar::opening);
    EXPECT_EQ (hooks, std::vector<Bar::State> { Bar::opening }) << "the window grows at once";
    EXPECT_TRUE (bar.selector.isVisible());
    // Visible at once, but parked a full bar height above, for the delay.
    EXPECT_EQ (bar.selector.getBounds(), juce::Rectangle<int> (0, -70, 752, 70));

    runTo (start + 199);
    EXPECT_EQ (y(), -70) << "parked for the whole delay";
    EXPECT_TRUE (bar.isWaiting());

    // 200 ms is where the delay ends and the slide begins.
    runTo (start + 200);
    EXPECT_TRUE (bar.isSliding());
    runTo (start + 220);
    EXPECT_GT (y(), -70 + 10) << "a fast start: more than a seventh of the way in the first 20 ms";

    ys.clear();
    // Clearing ys limits the direction check to the slide from 220 ms on.
    runTo (start + 549);
    EXPECT_EQ (bar.getState(), Bar::opening);
    EXPECT_TRUE (std::is_sorted (ys.begin(), ys.end())) << "only ever downwards";
    EXPECT_GE (y(), -1) << "comes to rest";

    // 550 = 200 ms delay + 350 ms slide; open is reached on that exact millisecond.
    runTo (start + 550);
    EXPECT_EQ (bar.getState(), Bar::open);
    EXPECT_EQ (bar.selector.getBounds(), juce::Rectangle<int> (0, 0, 752, 70));
    EXPECT_FALSE (bar.isSliding());
    EXPECT_EQ (hooks.size(), 1u) << "no hook when the slide ends";
}

TEST_F (SlideTest, ClosingSlidesUpStillMovingThenPausesAndEndsClosed)
{
    // An open without animation fires one hook; it is cleared so only what the closing does is
    // counted.
    bar.setShouldBeOpened (true, false);
    ASSERT_EQ (hooks, std::vector<Bar::State> { Bar::open });
    hooks.clear();

    const double start = now;
    bar.setShouldBeOpened (false, true);
    EXPECT_EQ (bar.getState(), Bar::closing);
    EXPECT_TRUE (hooks.empty()) << "the window keeps its size while the bar closes";

    // Closing has no delay: its 350 ms slide starts at the request, so 330 to 340 ms is close to
    // its end.
    runTo (start + 330);
    const int before = y();
    runTo (start + 340);
    EXPECT_LT (y(), before) << "still moving near the end";
    EXPECT_GT (y(), -70);
    runTo (start + 349);
    EXPECT_TRUE (bar.isSliding());

    // At 350 ms the selector is at -70 but still shown, and the state stays closing for the pause.
    runTo (start + 350);
    EXPECT_EQ (y(), -70);
    EXPECT_EQ (bar.getState(), Bar::closing);
    EXPECT_TRUE (bar.selector.isVisible());

    runTo (start + 449);
    EXPECT_EQ (bar.getState(), Bar::closing) << "the band stays for the pause";
    EXPECT_TRUE (hooks.empty());

    // 350 ms slide + 100 ms pause = 450 ms: only now is the selector hidden and the one hook sent.
    runTo (start + 450);
    EXPECT_EQ (bar.getState(), Bar::closed);
    EXPECT_FALSE (bar.selector.isVisible());
    EXPECT_EQ (bar.selector.getBounds(), juce::Rectangle<int> (0, -70, 752, 70));
    EXPECT_EQ (hooks, std::vector<Bar::State> { Bar::closed });
}

TEST_F (SlideTest, ARequestAgainstTheSlideTurnsItRoundWhereItStands)
{
    struct Case
    {
        bool fromOpen;
        int turnedAt;
        int expectedMs;
    };

    // The turned slide lasts what the interrupted one still had to run.
    const Case cases[] = { { false, -14, 70 }, { false, -1, 5 }, { true, -56, 70 }, { true, -35, 175 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((c.fromOpen ? "closing turned at " : "opening turned at ") + juce::String (c.turnedAt));
        bar.setShouldBeOpened (c.fromOpen, false);
        bar.setShouldBeOpened (! c.fromOpen, true);
        hooks.clear();
        // 300 ms is 100 ms past an opening's delay and 100 ms is within a closing's slide, so
        // either is mid-slide here.
        runTo (now + (c.fromOpen ? 100 : 300));
        ASSERT_TRUE (bar.isSliding());

        // Setting y by hand gives each case a known point to turn from, whatever the curve had
        // reached.
        bar.selector.setTopLeftPosition (0, c.turnedAt);   // where this frame left it
        const double turn = now;
        const auto stateBefore = bar.getState();
        // The turn starts from the current y with no new delay, even toward open: at turn +
        // expectedMs - 1 the bar is already sliding.
        bar.setShouldBeOpened (c.fromOpen, true);

        EXPECT_EQ (bar.getState(), c.fromOpen ? Bar::opening : Bar::closing);
        EXPECT_NE (bar.getState(), stateBefore);
        EXPECT_EQ (y(), c.turnedAt) << "not moved to either end";

        // A repeated request in the new direction changes nothing.
        bar.setShouldBeOpened (c.fromOpen, true);

        ys.clear();
        runTo (turn + c.expectedMs - 1);
        EXPECT_TRUE (bar.isSliding());
        // Opening raises y toward 0, so ys sorts ascending; closing lowers it toward -70, so it
        // sorts descending.
        EXPECT_TRUE (c.fromOpen ? std::is_sorted (ys.begin(), ys.end()) : std::is_sorted (ys.rbegin(), ys.rend()));
        EXPECT_NE (ys.front(), ys.back());

        runTo (turn + c.expectedMs);
        EXPECT_FALSE (bar.isSliding());
        EXPECT_EQ (y(), c.fromOpen ? 0 : -70);

        if (c.fromOpen)
        {
            EXPECT_EQ (bar.getState(), Bar::open);
            // Neither the closing nor its reversal fires the hook.
            EXPECT_TRUE (hooks.empty());
        }
        else
        {
            EXPECT_EQ (bar.getState(), Bar::closing);
            // A turned closing still holds the 100 ms pause after -70 before closed and its hook.
            runTo (turn + c.expectedMs + 100);
            EXPECT_EQ (bar.getState(), Bar::closed);
            EXPECT_EQ (hooks, std::vector<Bar::State> { Bar::closed }) << "hook only when closed";
        }
    }
}

TEST_F (SlideTest, RequestsDuringTheDelayAndThePause)
{
    // Close during the opening delay: closed at once, without a slide.
    bar.setShouldBeOpened (true, true);
    // 100 ms into the 200 ms delay the selector has not moved, so closing needs no slide.
    runTo (now + 100);
    bar.setShouldBeOpened (false, true);
    EXPECT_EQ (bar.getState(), Bar::closed);
    EXPECT_FALSE (bar.isWaiting());
    EXPECT_FALSE (bar.selector.isVisible());
    EXPECT_EQ (y(), -70);
    EXPECT_EQ (hooks, (std::vector<Bar::State> { Bar::opening, Bar::closed }));

    // Open again during the opening delay: the delay runs on and the bar ends open.
    hooks.clear();
    const double start = now;
    bar.setShouldBeOpened (true, true);
    runTo (start + 150);
    // The repeated request does not restart the delay: the bar opens at start + 550, which a
    // restart at 150 ms would push to 700.
    bar.setShouldBeOpened (true, true);
    EXPECT_EQ (bar.getState(), Bar::opening);
    runTo (start + 199);
    EXPECT_EQ (y(), -70);
    runTo (start + 550);
    EXPECT_EQ (bar.getState(), Bar::open);
    EXPECT_EQ (y(), 0);
    EXPECT_EQ (hooks, std::vector<Bar::State> { Bar::opening });

    // Open during the closing pause: opening without a hook, then the delay and the slide.
    hooks.clear();
    bar.setShouldBeOpened (false, true);
    // 400 ms into a closing is 50 ms into its pause.
    runTo (now + 400);
    ASSERT_TRUE (bar.isWaiting());
    ASSERT_EQ (bar.getState(), Bar::closing);
    const double reopened = now;
    // The state never reached closed, so no hook fires; the reopening then runs the full 200 ms
    // delay and 350 ms slide.
    bar.setShouldBeOpened (true, true);
    EXPECT_EQ (bar.getState(), Bar::opening);
    EXPECT_TRUE (hooks.empty());
    runTo (reopened + 199);
    EXPECT_EQ (y(), -70);
    runTo (reopened + 550);
    EXPECT_EQ (bar.getState(), Bar::open);
    EXPECT_TRUE (hooks.empty());

    // Close during the closing pause: closed at once.
    bar.setShouldBeOpened (false, true);
    runTo (now + 400);
    ASSERT_TRUE (bar.isWaiting());
    // A second close during the pause cuts the pause short.
    bar.setShouldBeOpened (false, true);
    EXPECT_EQ (bar.getState(), Bar::closed);
    EXPECT_FALSE (bar.isWaiting());
    EXPECT_EQ (hooks, std::vector<Bar::State> { Bar::closed });
}

TEST_F (SlideTest, RequestsWithoutAnimationPlaceTheSelectorAtOnce)
{
    for (bool open : { true, false, true })
    {
        hooks.clear();
        bar.setShouldBeOpened (open, false);
        EXPECT_EQ (bar.getState(), open ? Bar::open : Bar::closed);
        EXPECT_EQ (bar.selector.isVisible(), open);
        EXPECT_EQ (y(), open ? 0 : -70);
        EXPECT_EQ (hooks.size(), 1u);
    }

    // Also in the middle of a slide: the slide ends there and moves nothing afterwards.
    bar.setShouldBeOpened (false, true);
    runTo (now + 100);
    ASSERT_TRUE (bar.isSliding());
    // The instant open ends the closing slide; the later timer calls in runTo leave y at 0.
    bar.setShouldBeOpened (true, false);
    EXPECT_FALSE (bar.isSliding());
    runTo (now + 500);
    EXPECT_EQ (bar.getState(), Bar::open);
    EXPECT_EQ (y(), 0);
}

TEST_F (SlideTest, IdleRequestsInTheDirectionOfTheStateStillRunTheirCourse)
{
    // An open bar asked to open runs the delay and a slide to where it is.
    bar.setShouldBeOpened (true, false);
    hooks.clear();
    // Already at 0, an animated open still passes through opening, the delay and a slide of zero
    // length before open.
    bar.setShouldBeOpened (true, true);
    EXPECT_EQ (bar.getState(), Bar::opening);
    runTo (now + 550);
    EXPECT_EQ (bar.getState(), Bar::open);
    EXPECT_EQ (y(), 0);

    // A closed bar asked to close runs a slide where it is and the pause.
    bar.setShouldBeOpened (false, false);
    hooks.clear();
    // The closed hook fires again at 450 ms although the bar was closed before.
    bar.setShouldBeOpened (false, true);
    EXPECT_EQ (bar.getState(), Bar::closing);
    runTo (now + 450);
    EXPECT_EQ (bar.getState(), Bar::closed);
    EXPECT_EQ (hooks, std::vector<Bar::State> { Bar::closed });
}

TEST_F (SlideTest, ResizingDuringASlideMovesNothingUntilTheSlideEnds)
{
    const double start = now;
    bar.setShouldBeOpened (true, true);
    runTo (start + 300);
    const auto during = bar.selector.getBounds();

    // Mid-slide the new width is held back: the selector keeps its bounds until the slide ends at
    // 550 ms.
    bar.setSize (900, 70);
    EXPECT_EQ (bar.selector.getBounds(), during);
    runTo (start + 549);
    EXPECT_EQ (bar.selector.getWidth(), 752);

    runTo (start + 550);
    EXPECT_EQ (bar.selector.getBounds(), juce::Rectangle<int> (0, 0, 900, 70));

    bar.setSize (800, 70);
    EXPECT_EQ (bar.selector.getBounds(), juce::Rectangle<int> (0, 0, 800, 70)) << "an open bar follows its size";
    bar.setShouldBeOpened (false, false);
    bar.setSize (752, 70);
    EXPECT_EQ (bar.selector.getBounds(), juce::Rectangle<int> (0, -70, 752, 70)) << "a closed one stays parked";
}

TEST_F (SlideTest, OtherAnimationsInTheProcessDoNotEndTheDelayOrThePause)
{
    juce::Component other;
    other.setBounds (0, 0, 10, 10);
    auto& animator = juce::Desktop::getInstance().getAnimator();

    bar.setShouldBeOpened (true, true);
    // The desktop animator moves another component over 30 ms on the real message loop; the bar's
    // deadlines are read from now, which this does not move.
    animator.animateComponent (&other, { 50, 0, 10, 10 }, 1.0f, 30, false, 1.0, 1.0);
    ASSERT_TRUE (krtest::pumpUntil ([&] { return ! animator.isAnimating (&other); }));
    krtest::pumpPending();

    EXPECT_EQ (bar.getState(), Bar::opening) << "this bar's clock has not moved";
    EXPECT_TRUE (bar.isWaiting());
    EXPECT_EQ (y(), -70);

    runTo (now + 550);
    bar.setShouldBeOpened (false, true);
    // 360 ms into the closing is 10 ms into its pause.
    runTo (now + 360);
    ASSERT_TRUE (bar.isWaiting());

    animator.animateComponent (&other, { 0, 0, 10, 10 }, 1.0f, 30, false, 1.0, 1.0);
    ASSERT_TRUE (krtest::pumpUntil ([&] { return ! animator.isAnimating (&other); }));
    krtest::pumpPending();

    EXPECT_EQ (bar.getState(), Bar::closing);
    EXPECT_TRUE (bar.isWaiting());
    // 100 ms more covers the 90 ms left of the pause.
    runTo (now + 100);
    EXPECT_EQ (bar.getState(), Bar::closed);
}

TEST_F (SlideTest, TheBandIsDarkWhileTheSelectorIsAway)
{
    const auto image = krtest::render (bar);
    // Closed, the band shows no selector: all 752 × 70 pixels are 0xff1d1c1c, with zero tolerance.
    EXPECT_EQ (krtest::countDifferences (
                   image, { 0, 0, 752, 70 }, [] (int, int) { return juce::Colour (0xff1d1c1c); }, 0),
               0);

    bar.setShouldBeOpened (true, false);
    EXPECT_TRUE (krtest::hasInk (krtest::render (bar), { 0, 0, 752, 70 }));
}

TEST (SlideCurve, SpeedsOfTheFramework)
{
    // Times outside 0 to 1 clamp: -1 gives 0 and 2 gives 1.
    EXPECT_EQ (Bar::slideProgress (0.0, 10.0, 0.0), 0.0);
    EXPECT_EQ (Bar::slideProgress (1.0, 10.0, 0.0), 1.0);
    EXPECT_EQ (Bar::slideProgress (-1.0, 2.0, 1.0), 0.0);
    EXPECT_EQ (Bar::slideProgress (2.0, 2.0, 1.0), 1.0);

    // Speed = slope relative to the mean speed: start and end as asked, 1 scaled at half time.
    const auto speed = [] (double t, double s0, double s1) {
        // A central difference with a 1e-6 step; near 0 and 1 it should equal each asked speed
        // times 4 / (start + end + 2), e.g. 10 × 4/12 ≈ 3.33 for speeds 10 and 0.
        return (Bar::slideProgress (t + 1.0e-6, s0, s1) - Bar::slideProgress (t - 1.0e-6, s0, s1)) / 2.0e-6;
    };

    EXPECT_NEAR (speed (1.0e-5, 10.0, 0.0), 10.0 * 4.0 / 12.0, 1.0e-3);
    EXPECT_NEAR (speed (1.0 - 1.0e-5, 10.0, 0.0), 0.0, 1.0e-3);
    EXPECT_NEAR (speed (1.0e-5, 2.0, 1.0), 2.0 * 4.0 / 5.0, 1.0e-3);
    EXPECT_NEAR (speed (1.0 - 1.0e-5, 2.0, 1.0), 1.0 * 4.0 / 5.0, 1.0e-3);
    // Equal start and end speeds give a curve symmetric about half time.
    EXPECT_NEAR (Bar::slideProgress (0.5, 2.0, 2.0), 0.5, 1.0e-9);

    double last = 0.0;
    // An end speed of 0 still never moves the progress backwards.
    for (int i = 1; i <= 100; ++i)
    {
        const double p = Bar::slideProgress (i / 100.0, 2.0, 0.0);
        EXPECT_GE (p, last);
        last = p;
    }
}

TEST (SlideOnTheRealTimer, OpensAndClosesOnItsOwn)
{
    // No clock is injected: pumpUntil runs the message loop for up to 5000 ms until open, then
    // until closed.
    Bar bar;
    bar.setSize (752, 70);
    bar.setShouldBeOpened (false, false);

    bar.setShouldBeOpened (true, true);
    ASSERT_TRUE (krtest::pumpUntil ([&] { return bar.getState() == Bar::open; }, 5000));
    EXPECT_EQ (bar.selector.getY(), 0);

    bar.setShouldBeOpened (false, true);
    ASSERT_TRUE (krtest::pumpUntil ([&] { return bar.getState() == Bar::closed; }, 5000));
    EXPECT_FALSE (bar.selector.isVisible());
}
