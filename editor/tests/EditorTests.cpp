/*
 * Checks the plug-in window against a real plug-in instance and its parameter registry: the fixed
 * layout and how host resizing stretches it, the status strip's pixels, the snapshot number shown
 * for each parameter value, gestures and thread hand-over, listener removal, the animated snapshot
 * bar, the look-and-feel's lifetime across windows and the preset dialog's closing. EditorTest
 * owns one instance and borrows its registry. Each test opens editors with open() and closes them
 * by destroying them. SnapshotBarTest replaces the bar's clock with a value only the test moves
 * and calls the bar's timer callback itself, so animation times are exact.
 */
#include <gtest/gtest.h>
#include "editor/PluginEditor.h"
#include "editor/tests/EditorTestAccess.h"
#include "resources/Resources.h"
#include "support/MessagePump.h"
#include "support/Rendering.h"
#include "plugin/tests/PluginInstanceTestAccess.h"

#include <atomic>
#include <thread>

namespace
{
// Members are built in declaration order, so plugin exists before params binds to its registry;
// swapping the two fields would bind to an unbuilt instance.
struct EditorTest : ::testing::Test
{
    // Each call builds a fresh window on the same instance; resetting the returned pointer is how
    // a test closes it.
    std::unique_ptr<OlvexAudioProcessorEditor> open()
    {
        return std::make_unique<OlvexAudioProcessorEditor> (plugin, params);
    }

    OlvexPluginInstance plugin;
    OlvexParamsManager& params = PluginInstanceTestAccess::params (plugin);
};

/** Records what the registry tells the listeners of one parameter. */
struct Recorder : KrParamsManager::AutomatableParamListener
{
    // Values are written with six decimals, so expected strings must be formatted the same way to
    // compare equal.
    void paramValueChanged (int, float value) override { events.push_back ("set " + juce::String (value, 6)); }
    void paramGestureChanged (int, bool starting) override { events.push_back (starting ? "begin" : "end"); }
    std::vector<juce::String> events;
};
}

// The fixed layout: a 25-pixel menu bar, then a 650-wide column of 250 + 100 + 250 = 600 pixels
// beside a 102-wide switch column, ending at y 625 and leaving a 20-pixel status strip down to
// 645.
TEST_F (EditorTest, WindowSizeLayoutAndLookAndFeel)
{
    auto editor = open();

    EXPECT_EQ (editor->getWidth(), 752);
    EXPECT_EQ (editor->getHeight(), 645);
    EXPECT_TRUE (editor->isResizable());
    // Resizable but with no corner component of its own, so resizing comes from the host.
    EXPECT_EQ (editor->resizableCorner, nullptr);
    EXPECT_TRUE (editor->isOpaque());
    EXPECT_EQ (&editor->getLookAndFeel(), &EditorTestAccess::lookAndFeel (*editor));
    EXPECT_NE (dynamic_cast<KorrinLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr)
        << "texts are set in Lato while a window is open";

    const std::pair<juce::Component*, juce::Rectangle<int>> layout[] = {
        { &EditorTestAccess::mainMenu (*editor), { 0, 0, 752, 25 } },
        { &EditorTestAccess::meteringComponent (*editor), { 0, 25, 650, 250 } },
        { &EditorTestAccess::limiterComponent (*editor), { 0, 275, 650, 100 } },
        { &EditorTestAccess::colorComponent (*editor), { 0, 375, 650, 250 } },
        { &EditorTestAccess::switchComponent (*editor), { 650, 25, 102, 600 } },
    };

    for (const auto& [child, bounds] : layout)
    {
        EXPECT_EQ (child->getBounds(), bounds);
        EXPECT_TRUE (child->isVisible());
        EXPECT_EQ (child->getParentComponent(), editor.get());
    }

    EXPECT_FALSE (EditorTestAccess::snapshots (*editor).isVisible()) << "the snapshot bar starts parked";
    EXPECT_EQ (EditorTestAccess::snapshots (*editor).getBounds().getWidth(), 752);
    EXPECT_EQ (EditorTestAccess::snapshots (*editor).getBounds().getHeight(), 70);
    EXPECT_EQ (editor->getIndexOfChildComponent (&EditorTestAccess::mainMenu (*editor)), 0);
    EXPECT_EQ (editor->getIndexOfChildComponent (&EditorTestAccess::snapshots (*editor)), 5);

    // The pointer is kept only for comparison after the editor, and with it this look-and-feel, is
    // destroyed.
    auto* lnf = &EditorTestAccess::lookAndFeel (*editor);
    editor.reset();
    EXPECT_NE (&juce::LookAndFeel::getDefaultLookAndFeel(), lnf) << "the framework falls back once the window is gone";
}

// The extra width and height go to the right-hand and bottom parts: at 900 wide the switch column
// grows from 102 to 102 + 148 = 250, and at 800 high the colour and switch parts each grow by 155,
// to 405 and 755.
TEST_F (EditorTest, HostResizingStretchesTheColumnsAndTheBarStateRestoresTheWidth)
{
    auto editor = open();

    editor->setSize (900, 645);
    EXPECT_EQ (EditorTestAccess::mainMenu (*editor).getWidth(), 900);
    EXPECT_EQ (EditorTestAccess::switchComponent (*editor).getBounds(), juce::Rectangle<int> (650, 25, 250, 600));

    editor->setSize (900, 800);
    EXPECT_EQ (EditorTestAccess::colorComponent (*editor).getHeight(), 405);
    EXPECT_EQ (EditorTestAccess::switchComponent (*editor).getHeight(), 755);

    // At 300 high the colour part would need 300 - 20 - 375 = -95 pixels and at 600 wide the
    // switch column -50; both end at 0 rather than negative.
    editor->setSize (600, 300);   // no limits: smaller than the layout
    EXPECT_EQ (editor->getWidth(), 600);
    EXPECT_EQ (EditorTestAccess::colorComponent (*editor).getHeight(), 0);
    EXPECT_EQ (EditorTestAccess::switchComponent (*editor).getWidth(), 0);

    // A bar state change resets the window to the fixed 752 by 645 whatever size the host left it
    // at.
    EditorTestAccess::snapshotBarStateChanged (*editor);
    EXPECT_EQ (editor->getWidth(), 752);
    EXPECT_EQ (editor->getHeight(), 645);
    EXPECT_FALSE (EditorTestAccess::snapshots (*editor).isVisible());
}

// The strip sits at y 625, 20 high: logo at x 10, the status label from x 250, the status word
// from statusX and the version right-aligned in a box ending 10 pixels before the edge.
TEST_F (EditorTest, StatusStripShowsVersionLogoTitleAndConnection)
{
    auto editor = open();
    const int top = 625;
    const int statusX = EditorTestAccess::getStatusTextX (*editor);
    const auto labelWidth = juce::Font (15.0f).getStringWidthFloat ("Hardware connection status:");

    EXPECT_GE (statusX, 415);
    EXPECT_GE ((float) statusX, 250.0f + labelWidth) << "the status word never overlaps its label";

    // Going false, true, false checks both directions of the change, not only the starting state.
    for (bool connected : { false, true, false })
    {
        SCOPED_TRACE (connected ? "connected" : "disconnected");
        params.setNonAutomatableParamValue (nullptr, ParamData::isConnected, connected);
        const auto image = krtest::render (*editor);

        EXPECT_EQ (krtest::brightest (image, { statusX, top, 100, 20 }),
                   juce::Colour (connected ? 0xff008000 : 0xff8b0000));
        EXPECT_EQ (krtest::brightest (image, { 250, top, statusX - 250, 20 }), juce::Colour (0xff555555));
        EXPECT_EQ (krtest::brightest (image, { 105, top, 100, 20 }), juce::Colour (0xff555555));

        // The version text is compared pixel for pixel with the same text rendered alone in the
        // same box, font size, colour and justification, allowing no differing pixel.
        const auto expectedVersion = krtest::renderText ("Plugin version: 1.2.9", 752, 645, { 0, (float) top, 742, 20 }, 15.0f,
                                                         juce::Colour (0xff555555), juce::Justification::centredRight);
        EXPECT_EQ (krtest::countDifferences (
                       image, { 560, top, 192, 20 }, [&] (int x, int y) { return expectedVersion.getPixelAt (x, y); }, 0),
                   0);

        const auto logo = Resources::logo();
        // The logo image is offset by the strip origin (10, 625) so each window pixel is compared
        // with the logo's own pixel.
        EXPECT_EQ (krtest::countDifferences (
                       image, { 10, top, 88, 19 }, [&] (int x, int y) { return logo.getPixelAt (x - 10, y - top); }, 0),
                   0);
    }

    // A value of another type that is not true reads as disconnected.
    params.setNonAutomatableParamValue (nullptr, ParamData::isConnected, 1.5);
    EXPECT_EQ (krtest::brightest (krtest::render (*editor), { statusX, top, 100, 20 }), juce::Colour (0xff8b0000));
}

// Parameter values map onto snapshots 0 to 31 by value times 31 without rounding up: 0.5 gives
// 15.5 and shows 15. Values outside 0 to 1 are clamped, NaN showing 0 and infinity 31.
TEST_F (EditorTest, SnapshotNumberFollowsTheParameter)
{
    const std::pair<float, int> cases[] = {
        { 5.0f / 31.0f, 5 },
        { 1.0f, 31 },
        { 0.0f, 0 },
        { -0.5f, 0 },
        { 2.0f, 31 },
        { 0.5f, 15 },
        { std::numeric_limits<float>::quiet_NaN(), 0 },
        { std::numeric_limits<float>::infinity(), 31 },
    };

    for (const auto& [value, shown] : cases)
    {
        params.setParamValue (nullptr, ParamData::snapshots, value);
        auto editor = open();
        EXPECT_EQ (EditorTestAccess::getShownSnapshot (*editor), shown) << "at construction, value " << value;

        // Setting 0 first means the second set reaches the already open editor through its
        // listener rather than through construction.
        params.setParamValue (nullptr, ParamData::snapshots, 0.0f);
        params.setParamValue (nullptr, ParamData::snapshots, value);
        EXPECT_EQ (EditorTestAccess::getShownSnapshot (*editor), shown) << "after a change, value " << value;
    }

    auto editor = open();

    // Every n / 31 for n from 0 to 31 must come back as n.
    for (int n = 0; n < 32; ++n)
    {
        params.setParamValue (nullptr, ParamData::snapshots, (float) n / 31.0f);
        EXPECT_EQ (EditorTestAccess::getShownSnapshot (*editor), n);
    }
}

// Choosing a snapshot from the editor is wrapped in a begin and end gesture around one set, and
// the gesture count returns to 0 afterwards.
TEST_F (EditorTest, ChoosingASnapshotIsOneGestureFromTheEditor)
{
    auto editor = open();
    Recorder recorder;
    params.addParamListener (&recorder, ParamData::snapshots, KrParamsManager::registerOnly);

    EditorTestAccess::selectSnapshot (*editor, 7);
    params.removeParamListener (&recorder, ParamData::snapshots);

    const std::vector<juce::String> expected { "begin", "set " + juce::String (7.0f / 31.0f, 6), "end" };
    EXPECT_EQ (recorder.events, expected);
    EXPECT_EQ (params.getParamValue (ParamData::snapshots), 7.0f / 31.0f);
    EXPECT_EQ (EditorTestAccess::getShownSnapshot (*editor), 7);
    EXPECT_EQ (params.getGestureCount (ParamData::snapshots), 0);
}

TEST_F (EditorTest, CallsOffTheMessageThreadAreHandedOver)
{
    auto editor = open();
    // The editor is passed as the source of the stored value, and the test then calls its listener
    // method itself, on another thread.
    auto* self = static_cast<KrParamsManager::AutomatableParamListener*> (editor.get());

    params.setParamValue (self, ParamData::snapshots, 9.0f / 31.0f);
    std::thread other ([&] {
        EditorTestAccess::paramValueChanged (*editor, ParamData::snapshots, 9.0f / 31.0f);
        EditorTestAccess::nonAutomatableParamValueChanged (*editor, ParamData::isConnected, true);
    });
    other.join();

    // Immediately after the join nothing has changed; only pumping the message loop applies the
    // handed-over call.
    EXPECT_EQ (EditorTestAccess::getShownSnapshot (*editor), 0) << "nothing touched on the other thread";
    EXPECT_TRUE (krtest::pumpUntil ([&] { return EditorTestAccess::getShownSnapshot (*editor) == 9; }));

    // The host's state calls hold the message-manager lock: served at once.
    params.setParamValue (self, ParamData::snapshots, 3.0f / 31.0f);
    std::atomic<int> seen { -1 };
    // A MessageManagerLock is granted only while the message thread runs its loop, so the main
    // thread pumps below until the other thread has read the result; joining first would block
    // both threads.
    std::thread locked ([&] {
        const juce::MessageManagerLock lock;
        EditorTestAccess::paramValueChanged (*editor, ParamData::snapshots, 3.0f / 31.0f);
        seen = EditorTestAccess::getShownSnapshot (*editor);
    });

    EXPECT_TRUE (krtest::pumpUntil ([&] { return seen.load() >= 0; }));
    locked.join();
    EXPECT_EQ (seen.load(), 3);
}

// Each open adds one isConnected listener and two snapshot listeners; three rounds of open and
// close make any listener left behind show up as a growing count.
TEST_F (EditorTest, EveryListenerIsRemovedWhenTheWindowCloses)
{
    std::vector<size_t> naBefore, autoBefore;

    for (int i = 0; i < ParamData::numNonAutomatableParams; ++i)
        naBefore.push_back (params.getNonAutomatableParam (i).listeners.size());
    for (int i = 0; i < ParamData::numAutomatableParams; ++i)
        autoBefore.push_back (params.getAutomatableParam (i).listeners.size());

    for (int round = 0; round < 3; ++round)
    {
        // The editor and its menu bar (which hears of the link through the instance).
        auto editor = open();
        EXPECT_EQ (params.getNonAutomatableParam (ParamData::isConnected).listeners.size(), naBefore[ParamData::isConnected] + 1);
        EXPECT_EQ (params.getAutomatableParam (ParamData::snapshots).listeners.size(), autoBefore[ParamData::snapshots] + 2);
    }

    for (int i = 0; i < ParamData::numNonAutomatableParams; ++i)
        EXPECT_EQ (params.getNonAutomatableParam (i).listeners.size(), naBefore[(size_t) i]) << ParamData::naParamName[i];
    for (int i = 0; i < ParamData::numAutomatableParams; ++i)
        EXPECT_EQ (params.getAutomatableParam (i).listeners.size(), autoBefore[(size_t) i]) << ParamData::paramName[i];
}

namespace
{
/** The editor with its snapshot bar on a clock that only the test moves. */
struct SnapshotBarTest : EditorTest
{
    // The bar's clock returns now, which only runFor advances.
    SnapshotBarTest()
    {
        editor = open();
        EditorTestAccess::snapshots (*editor).setClock ([this] { return now; });
    }

    // Advances the clock in steps of at most 1 ms, the last one cut to the end, calling the timer
    // callback once per step; runFor (550) from 0 makes 550 calls, with now at 1, 2, ... 550.
    void runFor (double ms)
    {
        for (const double end = now + ms; now < end;)
        {
            now = juce::jmin (end, now + 1.0);
            EditorTestAccess::snapshots (*editor).timerCallback();
        }
    }

    // y is where the columns start, 25 with the bar closed and 95 with its 70 pixels open; height
    // is the window's, 645 or 715.
    void expectLayout (int y, int height)
    {
        EXPECT_EQ (editor->getWidth(), 752);
        EXPECT_EQ (editor->getHeight(), height);
        EXPECT_EQ (EditorTestAccess::mainMenu (*editor).getBounds(), juce::Rectangle<int> (0, 0, 752, 25));
        EXPECT_EQ (EditorTestAccess::meteringComponent (*editor).getBounds(), juce::Rectangle<int> (0, y, 650, 250));
        EXPECT_EQ (EditorTestAccess::limiterComponent (*editor).getBounds(), juce::Rectangle<int> (0, y + 250, 650, 100));
        EXPECT_EQ (EditorTestAccess::colorComponent (*editor).getBounds(), juce::Rectangle<int> (0, y + 350, 650, 250));
        EXPECT_EQ (EditorTestAccess::switchComponent (*editor).getBounds(), juce::Rectangle<int> (650, y, 102, 600));
    }

    double now = 0.0;
    std::unique_ptr<OlvexAudioProcessorEditor> editor;
};

using BarState = KrSnapshotsAnimated::State;
}

// The window grows to 715 at the moment of opening and stays so through all of the closing: 449 ms
// into closing it is still 715, and at 450 ms it shrinks back to 645.
TEST_F (SnapshotBarTest, TheWindowGrowsFromTheStartOfOpeningUntilTheBarHasClosed)
{
    EXPECT_TRUE (EditorTestAccess::isSnapshotBarClosed (*editor));
    EXPECT_FALSE (EditorTestAccess::snapshots (*editor).selector.isVisible());
    EXPECT_EQ (EditorTestAccess::snapshots (*editor).selector.getY(), -70);
    expectLayout (25, 645);

    EditorTestAccess::toggleSnapshotBar (*editor);
    EXPECT_EQ (EditorTestAccess::snapshots (*editor).getState(), BarState::opening);
    EXPECT_FALSE (EditorTestAccess::isSnapshotBarClosed (*editor));
    EXPECT_TRUE (EditorTestAccess::snapshots (*editor).isVisible());
    EXPECT_EQ (EditorTestAccess::snapshots (*editor).getBounds(), juce::Rectangle<int> (0, 25, 752, 70));
    expectLayout (95, 715);

    runFor (550);
    EXPECT_EQ (EditorTestAccess::snapshots (*editor).getState(), BarState::open);
    EXPECT_EQ (EditorTestAccess::snapshots (*editor).selector.getBounds(), juce::Rectangle<int> (0, 0, 752, 70));
    expectLayout (95, 715);

    EditorTestAccess::toggleSnapshotBar (*editor);
    EXPECT_EQ (EditorTestAccess::snapshots (*editor).getState(), BarState::closing);
    runFor (449);
    expectLayout (95, 715);
    EXPECT_TRUE (EditorTestAccess::snapshots (*editor).isVisible());

    runFor (1);
    EXPECT_TRUE (EditorTestAccess::isSnapshotBarClosed (*editor));
    EXPECT_FALSE (EditorTestAccess::snapshots (*editor).isVisible());
    expectLayout (25, 645);
}

// Opening has a delay before it slides and closing a pause after it slides; a toggle during either
// ends at closed at once, during an opening slide it turns into a closing, and during a closing
// slide it leaves the closing to go on.
TEST_F (SnapshotBarTest, TheToggleOpensAClosedBarAndClosesItInEveryOtherState)
{
    // Opening, in its delay: closed at once.
    EditorTestAccess::toggleSnapshotBar (*editor);
    runFor (100);
    EditorTestAccess::toggleSnapshotBar (*editor);
    EXPECT_EQ (EditorTestAccess::snapshots (*editor).getState(), BarState::closed);
    expectLayout (25, 645);

    // Opening, sliding: turned round, then closed.
    EditorTestAccess::toggleSnapshotBar (*editor);
    runFor (300);
    ASSERT_TRUE (EditorTestAccess::snapshots (*editor).isSliding());
    EditorTestAccess::toggleSnapshotBar (*editor);
    EXPECT_EQ (EditorTestAccess::snapshots (*editor).getState(), BarState::closing);
    runFor (450);
    EXPECT_EQ (EditorTestAccess::snapshots (*editor).getState(), BarState::closed);
    expectLayout (25, 645);

    // Closing, sliding: it goes on closing.
    EditorTestAccess::toggleSnapshotBar (*editor);
    runFor (550);
    EditorTestAccess::toggleSnapshotBar (*editor);
    runFor (100);
    EditorTestAccess::toggleSnapshotBar (*editor);
    EXPECT_EQ (EditorTestAccess::snapshots (*editor).getState(), BarState::closing);
    EXPECT_TRUE (EditorTestAccess::snapshots (*editor).isSliding());

    // Closing, in its pause: closed at once.
    runFor (300);
    ASSERT_TRUE (EditorTestAccess::snapshots (*editor).isWaiting());
    EditorTestAccess::toggleSnapshotBar (*editor);
    EXPECT_EQ (EditorTestAccess::snapshots (*editor).getState(), BarState::closed);
    expectLayout (25, 645);
}

// The bar is moved into place at y 25 even when the window needs no growing, because it is already
// 715 high.
TEST_F (SnapshotBarTest, TheBarIsPlacedEvenWhenTheWindowKeepsItsSize)
{
    // The host already made the window as tall as an open bar needs.
    editor->setSize (752, 715);
    EXPECT_EQ (EditorTestAccess::meteringComponent (*editor).getY(), 25);

    EditorTestAccess::toggleSnapshotBar (*editor);
    EXPECT_EQ (EditorTestAccess::snapshots (*editor).getBounds(), juce::Rectangle<int> (0, 25, 752, 70));
    expectLayout (95, 715);

    // A widened window gets its width back when the bar changes state.
    runFor (550);
    editor->setSize (900, 715);
    EditorTestAccess::toggleSnapshotBar (*editor);
    runFor (450);
    expectLayout (25, 645);
}

// Snapshot 4 first gets values of its own, so recalling it by button can be told apart from the
// values snapshot 0 holds.
TEST_F (SnapshotBarTest, ClickingASnapshotButtonRecallsThatSnapshot)
{
    // Snapshot 4 gets values of its own; then snapshot 0 is current again.
    std::vector<float> stored;
    params.setParamValue (nullptr, ParamData::snapshots, 4.0f / 31.0f);
    ASSERT_TRUE (krtest::pumpUntil ([&] { return ! params.isRecallPending(); }));

    // Values (i * 7 % 11 + 1) / 13 lie in (0, 1] and vary: i 0 gives 1/13, i 1 gives 8/13, i 2
    // gives 4/13.
    for (int i = 0; i < 18; ++i)
    {
        stored.push_back ((float) ((i * 7) % 11 + 1) / 13.0f);
        params.setParamValue (nullptr, i, stored.back());
    }

    params.setParamValue (nullptr, ParamData::snapshots, 0.0f);
    ASSERT_TRUE (krtest::pumpUntil ([&] { return ! params.isRecallPending(); }));
    ASSERT_NE (params.getParamValue (1), stored[1]);
    EXPECT_EQ (EditorTestAccess::getShownSnapshot (*editor), 0);

    Recorder recorder;
    params.addParamListener (&recorder, ParamData::snapshots, KrParamsManager::registerOnly);

    EditorTestAccess::toggleSnapshotBar (*editor);
    runFor (550);
    EditorTestAccess::snapshots (*editor).selector.buttons[4].triggerClick();
    // The click arrives asynchronously, so the test pumps until the gesture's three events are in
    // and the recall has finished.
    ASSERT_TRUE (krtest::pumpUntil ([&] { return recorder.events.size() == 3 && ! params.isRecallPending(); }));
    params.removeParamListener (&recorder, ParamData::snapshots);

    const std::vector<juce::String> expected { "begin", "set " + juce::String (4.0f / 31.0f, 6), "end" };
    EXPECT_EQ (recorder.events, expected);
    EXPECT_EQ (params.getParamValue (ParamData::snapshots), 4.0f / 31.0f);
    EXPECT_EQ (EditorTestAccess::getShownSnapshot (*editor), 4);
    EXPECT_FALSE (EditorTestAccess::snapshots (*editor).selector.buttons[0].getToggleState());

    for (int i = 0; i < 18; ++i)
        EXPECT_EQ (params.getParamValue (i), stored[(size_t) i]) << ParamData::paramName[i];
}

TEST_F (SnapshotBarTest, TheCurrentSnapshotIsLitInTheWindow)
{
    params.setParamValue (nullptr, ParamData::snapshots, 12.0f / 31.0f);   // button "13"
    EditorTestAccess::toggleSnapshotBar (*editor);
    runFor (550);

    const auto image = krtest::render (*editor);
    // Finds the centre of one segment of one digit: the piece's path is shifted by the digit's
    // position width, passed through the button's glyph transform, then offset by the button's and
    // the bar's positions into window coordinates, and the brightest pixel around it is sampled.
    const auto centreOf = [&] (int button, int position, int piece) {
        const auto& b = EditorTestAccess::snapshots (*editor).selector.buttons[(size_t) button];
        auto path = KrSnapshots::SnapshotNumber::getPiece (piece);
        path.applyTransform (juce::AffineTransform::translation ((float) position * KrSnapshots::SnapshotNumber::getPositionWidth(), 0.0f)
                                 .followedBy (b.getGlyphTransform()));
        const auto c = (path.getBounds().getCentre() + b.getPosition().toFloat() + EditorTestAccess::snapshots (*editor).getPosition().toFloat()).toInt();
        return krtest::brightest (image, { c.x - 1, c.y - 1, 3, 3 });
    };

    const auto on = KrSnapshots::SnapshotNumber::litColour (true), dim = KrSnapshots::SnapshotNumber::litColour (false);

    // "13": the 1's centre verticals and the 3's right lower in the lit red.
    EXPECT_TRUE (krtest::near (centreOf (12, 0, 10), on, 12)) << centreOf (12, 0, 10).toString();
    EXPECT_TRUE (krtest::near (centreOf (12, 0, 11), on, 12));
    EXPECT_TRUE (krtest::near (centreOf (12, 1, 3), on, 12));

    // "01" and "12" are not current.
    EXPECT_TRUE (krtest::near (centreOf (0, 1, 11), dim, 12));
    EXPECT_TRUE (krtest::near (centreOf (11, 1, 6), dim, 12));
}

// Two instances with one window each, closed in both orders: the remaining window keeps its pop-up
// colours and the framework default stays this look-and-feel until the last window closes.
TEST_F (EditorTest, EachWindowKeepsItsLookWhenAnotherCloses)
{
    const auto popUpBackground = [] (juce::Component& c) {
        return c.getLookAndFeel().findColour (juce::PopupMenu::backgroundColourId);
    };

    OlvexPluginInstance second;
    auto a = open();
    auto b = std::make_unique<OlvexAudioProcessorEditor> (second, PluginInstanceTestAccess::params (second));

    for (auto closeFirst : { true, false })
    {
        // Either window may be the one that closes first.
        auto& closing = closeFirst ? a : b;
        auto& staying = closeFirst ? b : a;
        closing.reset();

        EXPECT_EQ (popUpBackground (EditorTestAccess::mainMenu (*staying)), juce::Colour (0xff404040));
        EXPECT_EQ (juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::PopupMenu::backgroundColourId),
                   juce::Colour (0xff404040));

        // A box the staying window opens is drawn in its look.
        {
            // A box created by the staying window's look-and-feel, with that window as its owner,
            // is drawn in that look-and-feel.
            std::unique_ptr<juce::AlertWindow> box (EditorTestAccess::lookAndFeel (*staying).createAlertWindow (
                "t", "m", "YES", "NO", {}, juce::MessageBoxIconType::NoIcon, 2, staying.get()));
            EXPECT_EQ (&box->getLookAndFeel(), &EditorTestAccess::lookAndFeel (*staying));
        }

        staying.reset();
        EXPECT_EQ (dynamic_cast<KorrinLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr)
            << "the last window takes the default away";

        // Both windows are opened again so that the next order starts from two open windows.
        a = open();
        b = std::make_unique<OlvexAudioProcessorEditor> (second, PluginInstanceTestAccess::params (second));
    }
}

TEST_F (EditorTest, ThePresetDialogClosesWithItsWindowAndOpensAgainUsable)
{
    // Skipped where the platform has its own file dialog, since that dialog would open instead of
    // the framework's dialog box counted here.
    if (juce::FileChooser::isPlatformDialogAvailable())
        GTEST_SKIP() << "the system's own file dialog would open";

    // Counts visible FileChooserDialogBox windows among the desktop's top-level components.
    const auto openDialogs = [] {
        int n = 0;
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* box = dynamic_cast<juce::FileChooserDialogBox*> (desktop.getComponent (i)); box != nullptr && box->isVisible())
                ++n;

        return n;
    };

    // The command is queued to the instance; pumping delivers it to the open editor, which opens
    // the dialog.
    const auto askToSave = [this] {
        plugin.sendCommand (std::make_unique<KrCommand> (juce::Identifier ("Save hidden preset")));
        krtest::pumpPending();
    };

    auto editor = open();
    askToSave();
    ASSERT_EQ (openDialogs(), 1);

    // The host closes the window as the VST 2 client does: menus dismissed, what is modal
    // ended, the editor deleted.
    juce::PopupMenu::dismissAllActiveMenus();

    if (auto* modal = juce::Component::getCurrentlyModalComponent())
        modal->exitModalState (0);

    editor.reset();
    krtest::pumpPending();
    EXPECT_EQ (openDialogs(), 0) << "a dialog outlived its window";

    // Opened again, it is the window's modal dialog once more.
    editor = open();
    askToSave();
    ASSERT_EQ (openDialogs(), 1);
    // The dialog is again the modal component, so it takes the input as it did the first time.
    EXPECT_NE (dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent()), nullptr);
    editor.reset();
    krtest::pumpPending();
    EXPECT_EQ (openDialogs(), 0);
}
