/*
 * Tests for the history graph view and its graph, driven through the plugin's non-automatable
 * parameter registry in the order the meter link uses: the readings are written first, then a
 * frame number. A new frame number leads to a rebuild only in a later message, so most tests call
 * pumpPending before checking anything. The checks cover rebuild and redraw counts, the stored
 * histories, the elements of each path in data units, the transforms that put those units on the
 * grid, and the rendered pixels. Most tests change shared settings such as the graph length and
 * set them back at the end, so the next test starts from the defaults.
 */
#include <gtest/gtest.h>
#include "metering/HistoryGraph.h"
#include "editor/KorrinLookAndFeel.h"
#include "plugin/PluginInstance.h"
#include "plugin/tests/PluginInstanceTestAccess.h"
#include "support/MessagePump.h"
#include "support/Rendering.h"

#include <thread>

using namespace ParamData;

namespace
{
struct HistoryGraphTest : ::testing::Test
{
    // The look and feel is installed for every test because the rendered title, frame and colours
    // are compared pixel by pixel. TearDown clears it before the fixture's lookAndFeel member is
    // destroyed.
    void SetUp() override { juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel); }
    void TearDown() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    // Writes through the registry with no source object, so the view hears of the change through
    // its listener, just as it would for a value coming from the plugin.
    void set (int index, juce::var value) { params.setNonAutomatableParamValue (nullptr, index, value); }

    /** One meter frame as the link delivers it: the readings, then the frame number. */
    void frame (double gr, double clip, double rms, double peak)
    {
        // The readings go in before the frame number because the view acts only on a change of
        // frame number, and it must find the new readings already stored when it does.
        set (meterGrL, gr);
        set (meterClip, clip);
        set (meterRmsL, rms);
        set (meterPeakL, peak);
        // The frame number wraps at 16, so consecutive frames always differ: after 15 comes 0, and
        // 16 frames later the same numbers come round again.
        set (meterFrameNo, (nextFrame++) % 16);
    }

    /** The view at its size in the window, with every message it posted handled. */
    std::unique_ptr<HistoryGraphMetering> makeView()
    {
        // The view is built, sized and shown, and then its pending messages are handled, so the
        // first rebuild has already run when it is returned.
        // LevelHistoryStartsAsSilenceNotAsAFullScaleLine depends on that rebuild count being 1.
        auto view = std::make_unique<HistoryGraphMetering> (params);
        view->setSize (650, 250);
        view->setVisible (true);
        krtest::pumpPending();
        return view;
    }

    /** Only the named curves shown. */
    void showOnly (bool level, bool fill, bool reduction, bool clip)
    {
        set (historyGraphShowLevel, level ? 1 : 0);
        set (historyGraphShowLevelFill, fill ? 1 : 0);
        set (historyGraphShowReduction, reduction ? 1 : 0);
        set (historyGraphShowClip, clip ? 1 : 0);
    }

    // The declaration order matters. params is a reference taken from plugin, so plugin must be
    // constructed before it. lookAndFeel is declared first, so it is destroyed last.
    KorrinLookAndFeel lookAndFeel;
    OlvexPluginInstance plugin;
    OlvexParamsManager& params = PluginInstanceTestAccess::params (plugin);
    // Counts the frames sent by frame(); only its value modulo 16 reaches the registry.
    int nextFrame = 0;
};

// One path element as the tests need it: its type and its first point, which for startNewSubPath
// and lineTo is the point itself.
struct Element
{
    juce::Path::Iterator::PathElementType type;
    float x, y;
};

// Flattens a path into its elements in drawing order, so tests can count points and read their
// coordinates.
std::vector<Element> elementsOf (const juce::Path& path)
{
    std::vector<Element> out;
    juce::Path::Iterator it (path);

    while (it.next())
        out.push_back ({ it.elementType, it.x1, it.y1 });

    return out;
}

// The colour the grid lines are expected to have in a rendered image whose background is black.
const juce::Colour gridColour = juce::Colours::darkgrey;
}

TEST_F (HistoryGraphTest, OneRebuildPerNewFrameNumberAndNoneForARepeat)
{
    auto view = makeView();
    auto& graph = view->graph;
    const int before = graph.rebuildCount;

    // Writing the frame number the view already holds is a repeat, so it must not start a rebuild,
    // even after the queue is pumped.
    set (meterFrameNo, view->lastFrameNo);
    krtest::pumpPending();
    EXPECT_EQ (graph.rebuildCount, before) << "a repeated frame number";

    // A new frame number does not rebuild in the registry callback. The count rises only when the
    // posted message is handled.
    set (meterFrameNo, view->lastFrameNo + 1);
    EXPECT_EQ (graph.rebuildCount, before) << "the rebuild comes in a later message";
    krtest::pumpPending();
    EXPECT_EQ (graph.rebuildCount, before + 1);

    // Two new frames before the message is handled: one rebuild.
    set (meterFrameNo, 5);
    // The first new number posts a message and the second arrives before it is handled, so one
    // rebuild uses the newer number and lastFrameNo ends at 6.
    set (meterFrameNo, 6);
    krtest::pumpPending();
    EXPECT_EQ (graph.rebuildCount, before + 2);
    EXPECT_EQ (view->lastFrameNo, 6);
}

TEST_F (HistoryGraphTest, AHiddenViewRebuildsNothingAndCatchesUpWhenShown)
{
    auto view = makeView();
    auto& graph = view->graph;
    frame (1.0, 0.0, -20.0, -12.0);
    krtest::pumpPending();

    // Hidden, as when another view is chosen: frames and a setting arrive, nothing is rebuilt.
    view->setVisible (false);
    const int before = graph.rebuildCount;

    for (int i = 0; i < 3; ++i)
        frame (2.0, 0.0, -20.0, -6.0 - i);

    set (historyGraphLength, 300);
    krtest::pumpPending();
    EXPECT_EQ (graph.rebuildCount, before);
    EXPECT_EQ (graph.length, 200);

    // Shown again: the graph has caught up before anything is painted, with no message handled.
    view->setVisible (true);
    EXPECT_EQ (graph.rebuildCount, before + 1);
    EXPECT_EQ (graph.length, 300);
    // The three hidden frames carried peaks of -6, -7 and -8 dBFS. Only the last one is checked at
    // index 299, the newest slot of the 300-point history. The level history stores dBFS negated,
    // and the reduction history stores the gain reduction as sent.
    EXPECT_EQ (graph.levelHistory[299], 8.0f) << "the newest peak level, -8 dBFS, as the graph stores it";
    EXPECT_EQ (graph.reductionHistory[299], 2.0f);

    // Restores the length that the other tests expect as the default.
    set (historyGraphLength, 200);
}

TEST_F (HistoryGraphTest, TheFrameNumberAtConstructionIsNotANewFrame)
{
    // The frame number is already 9 when the view is built. The constructor must take it as the
    // last frame seen, so writing 9 again afterwards counts as a repeat and rebuilds nothing.
    set (meterFrameNo, 9);
    HistoryGraphMetering view (params);
    view.setVisible (true);
    EXPECT_EQ (view.lastFrameNo, 9);
    krtest::pumpPending();
    const int before = view.graph.rebuildCount;

    set (meterFrameNo, 9);
    krtest::pumpPending();
    EXPECT_EQ (view.graph.rebuildCount, before);
}

TEST_F (HistoryGraphTest, LengthAppliesAtTheNextRebuildAndSpansTheSameWidth)
{
    auto view = makeView();
    auto& graph = view->graph;
    EXPECT_EQ (graph.length, 200) << "the stored default, applied by the first rebuild";
    // The graph is 590 pixels wide, and 200 points leave 199 gaps, so xScale is 590 / 199 and the
    // last point lands on the right edge.
    EXPECT_FLOAT_EQ (graph.xScale, 590.0f / 199.0f);

    set (historyGraphLength, 300);
    // A new length is only applied at the next rebuild, which runs in the message that the setting
    // change posts.
    EXPECT_EQ (graph.length, 200);
    krtest::pumpPending();
    EXPECT_EQ (graph.length, 300);
    EXPECT_FLOAT_EQ (graph.xScale, 590.0f / 299.0f);
    // With 300 points, index 299 is the last one and must still map to x 590, so every length
    // spans the same width.
    EXPECT_FLOAT_EQ (juce::Point<float> (299.0f, 0.0f).transformedBy (graph.levelTransform()).x, 590.0f);
    // The reduction path has exactly one element per history point, so its size shows which length
    // was applied.
    EXPECT_EQ (elementsOf (graph.reductionPath).size(), 300u);
}

TEST_F (HistoryGraphTest, StoredLengthsOutsideTheRangeAreBroughtIntoIt)
{
    struct Case
    {
        juce::var stored;
        int length;
    };
    // Lengths are clamped to the range 2 to 500, even at very large magnitudes. The values 0 and
    // infinity are left out of the range and change nothing, so the length stays at the 123 that
    // each case starts from.
    const Case cases[] = {
        { 1000, 500 }, { 501, 500 }, { 500, 500 }, { 2, 2 }, { 1, 2 }, { -7, 2 }, { -1.0e300, 2 }, { 1.0e300, 500 }, { 0, 123 }, { std::numeric_limits<double>::infinity(), 123 },   // neither is a length: nothing changes
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored.toString());
        // Each case builds a fresh view from length 123 and writes a few frames, so a clamp to 2
        // or 500 can be told apart from a value that was ignored.
        set (historyGraphLength, 123);
        auto view = makeView();
        ASSERT_EQ (view->graph.length, 123);

        for (int i = 0; i < 3; ++i)
            frame (1.0, 0.5, -10.0, -6.0);

        set (historyGraphLength, c.stored);
        krtest::pumpPending();

        EXPECT_EQ (view->graph.length, c.length);
        EXPECT_EQ (elementsOf (view->graph.reductionPath).size(), (size_t) c.length);
        // Even at the smallest length of 2, xScale is 590 / 1, so it stays finite. Rendering each
        // case checks that painting at the clamped length completes.
        EXPECT_TRUE (std::isfinite (view->graph.xScale));
        krtest::render (view->graph);
    }

    set (historyGraphLength, 200);
}

TEST_F (HistoryGraphTest, ClipStretchesRunBetweenTheirZeroNeighbours)
{
    // Six points make the clip path easy to trace: the history 0, 0, 0.5, 0.5, 0, 0 gives a path
    // from x 1 to x 4.
    set (historyGraphLength, 6);
    auto view = makeView();
    auto& graph = view->graph;

    for (double clip : { 0.0, 0.0, 0.5, 0.5, 0.0, 0.0 })
        frame (0.0, clip, -144.0, -144.0);

    krtest::pumpPending();

    using T = juce::Path::Iterator;
    const auto elements = elementsOf (graph.clipPath);
    // A clip stretch starts at the zero just before it and ends at the zero just after it. For
    // indices 2 and 3 that gives four elements: a move to (1, 0), lines to 2 and 3, and a line to
    // (4, 0). The clip path is in data units, with the point index as x and the clip reading as y.
    ASSERT_EQ (elements.size(), 4u);
    EXPECT_EQ (elements[0].type, T::startNewSubPath);
    EXPECT_EQ (elements[0].x, 1.0f);
    EXPECT_EQ (elements[0].y, 0.0f);

    for (size_t i = 1; i < 4; ++i)
    {
        EXPECT_EQ (elements[i].type, T::lineTo);
        EXPECT_EQ (elements[i].x, (float) (i + 1));
    }

    EXPECT_EQ (elements[3].y, 0.0f);

    // All zero: nothing at all.
    for (int i = 0; i < 6; ++i)
        frame (0.0, 0.0, -144.0, -144.0);

    krtest::pumpPending();
    // When every clip reading is zero, no sub-path is started, so the path is empty.
    EXPECT_TRUE (graph.clipPath.isEmpty());

    // A stretch at the very start begins on point 0; two stretches make two sub-paths.
    for (double clip : { 0.3, 0.0, 0.0, 0.2, 0.0, 0.1 })
        frame (0.0, clip, -144.0, -144.0);

    krtest::pumpPending();
    int subPaths = 0;
    for (const auto& e : elementsOf (graph.clipPath))
        subPaths += e.type == T::startNewSubPath ? 1 : 0;

    // The history 0.3, 0, 0, 0.2, 0, 0.1 has three non-zero runs and each one starts its own
    // sub-path. The run at index 0 has no zero before it, so it begins on point 0 itself.
    EXPECT_EQ (subPaths, 3);
    EXPECT_EQ (elementsOf (graph.clipPath).front().x, 0.0f);

    set (historyGraphLength, 200);
}

TEST_F (HistoryGraphTest, LevelTypeChoosesPeakOrRms)
{
    set (historyGraphLength, 4);
    auto view = makeView();

    for (int i = 0; i < 4; ++i)
        frame (2.0, 0.0, -20.0, -6.0);

    krtest::pumpPending();
    // The level path stores -dBFS - 36 as y. A peak of -6 dBFS therefore gives -30, and the RMS
    // reading of -20 gives -16.
    EXPECT_EQ (elementsOf (view->graph.levelPath).back().y, 6.0f - 36.0f) << "peak";

    // Changing the level type rebuilds from the stored RMS history on the next message, without
    // waiting for a new frame.
    set (historyGraphLevelType, 1);
    krtest::pumpPending();
    EXPECT_EQ (elementsOf (view->graph.levelPath).back().y, 20.0f - 36.0f) << "RMS, at once";
    // The reduction path stores the gain reduction unchanged, here 2 dB, whichever level type is
    // chosen.
    EXPECT_EQ (elementsOf (view->graph.reductionPath).back().y, 2.0f);

    set (historyGraphLevelType, 0);
    set (historyGraphLength, 200);
}

TEST_F (HistoryGraphTest, TransformsPutTheScalesOnTheGrid)
{
    auto view = makeView();
    const auto& graph = view->graph;
    // The graph sits inside the 650 by 250 view at (30, 35) and is 590 by 196 pixels. yOffset is
    // the 15-pixel grid step.
    ASSERT_EQ (graph.getBounds(), juce::Rectangle<int> (30, 35, 590, 196));
    EXPECT_EQ (graph.yOffset, 15);

    // The level transform maps the stored -dBFS - 36 onto 196 pixels covering +3 to -36 dBFS,
    // which is 39 dB at about 5.03 pixels per dB. For example, -6 dBFS lies 9 dB below the top, at
    // 45.2.
    const auto level = [&] (float dBFS) { return juce::Point<float> (0.0f, -dBFS - 36.0f).transformedBy (graph.levelTransform()).y; };
    EXPECT_FLOAT_EQ (level (3.0f), 0.0f) << "+3 dBFS on the top edge";
    EXPECT_FLOAT_EQ (level (-36.0f), 196.0f) << "-36 dBFS on the bottom edge";
    EXPECT_NEAR (level (-6.0f), 45.2f, 0.1f) << "3 dB per grid step";

    // The reduction transform uses the same number of pixels per dB, but starts at yOffset: 0 dB
    // at 15 and 3 dB at 30.1.
    const auto reduction = [&] (float dB) { return juce::Point<float> (0.0f, dB).transformedBy (graph.reductionTransform()).y; };
    EXPECT_FLOAT_EQ (reduction (0.0f), 15.0f) << "0 dB on the first grid line";
    EXPECT_NEAR (reduction (3.0f), 30.1f, 0.1f);

    // The clip transform puts 0 at 15 and full scale at 45.2, a span of 30.2 pixels.
    const auto clip = [&] (float c) { return juce::Point<float> (0.0f, c).transformedBy (graph.clipTransform()).y; };
    EXPECT_FLOAT_EQ (clip (0.0f), 15.0f);
    EXPECT_NEAR (clip (1.0f), 45.2f, 0.1f) << "full scale two grid steps lower";
}

TEST_F (HistoryGraphTest, DrawnCurvesLieOnTheirPixels)
{
    set (historyGraphLength, 100);
    showOnly (true, false, false, false);
    auto view = makeView();
    auto& graph = view->graph;

    // Returns the row in column x whose colour is closest to the given colour, measured as the sum
    // of the red, green and blue differences. It returns -1 when even the best row is 60 or more
    // away.
    auto rowOf = [] (const juce::Image& image, int x, juce::Colour colour) {
        int best = -1, bestDistance = 1000;
        for (int y = 0; y < image.getHeight(); ++y)
        {
            const auto c = image.getPixelAt (x, y);
            const int d = std::abs (c.getRed() - colour.getRed()) + std::abs (c.getGreen() - colour.getGreen()) + std::abs (c.getBlue() - colour.getBlue());
            if (d < bestDistance)
            {
                bestDistance = d;
                best = y;
            }
        }
        return bestDistance < 60 ? best : -1;
    };

    // The grid alone: 14 dark grey rows every 15 pixels.
    for (int i = 0; i < 100; ++i)
        frame (0.0, 0.0, -144.0, -144.0);

    krtest::pumpPending();
    auto image = krtest::render (graph);

    // The grid alone is checked: rows 0, 15, ... 195 are grid-coloured and every other row is pure
    // black, since silence draws nothing.
    for (int y = 0; y < 196; ++y)
        EXPECT_EQ (image.getPixelAt (300, y), y % 15 == 0 ? gridColour : juce::Colour (0xff000000)) << "row " << y;

    // A level of -12 dBFS: the grey line 24 dB over the bottom, at y 75.4.
    for (int i = 0; i < 100; ++i)
        frame (0.0, 0.0, -144.0, -12.0);

    krtest::pumpPending();
    image = krtest::render (graph);
    // -12 dBFS lies 15 dB below the +3 dBFS top edge, so the line is at 15 × 5.03 = 75.4.
    EXPECT_NEAR (rowOf (image, 300, juce::Colours::grey), 75, 1);

    // The fill below it, down to the bottom edge.
    showOnly (false, true, false, false);
    krtest::pumpPending();
    image = krtest::render (graph);
    // The fill is a half-transparent grey laid over whatever is beneath it: black at row 118, and
    // the grid colour at row 195, which is a grid row. Row 50, above the line, stays black.
    const auto fill = juce::Colours::black.overlaidWith (juce::Colour (0x80555555));
    EXPECT_TRUE (krtest::near (image.getPixelAt (300, 118), fill));
    EXPECT_TRUE (krtest::near (image.getPixelAt (300, 195), gridColour.overlaidWith (juce::Colour (0x80555555))));
    EXPECT_EQ (image.getPixelAt (300, 50), juce::Colour (0xff000000));

    // Gain reduction of 0 dB: the light grey line on the first grid line.
    showOnly (false, false, true, false);
    krtest::pumpPending();
    image = krtest::render (graph);
    // A 1-pixel line at y 15.0 covers half of row 14 and half of row 15, so both rows are bright.
    // Row 17 is black.
    EXPECT_GT (image.getPixelAt (300, 15).getBrightness(), 0.6f);
    EXPECT_GT (image.getPixelAt (300, 14).getBrightness(), 0.6f);
    EXPECT_EQ (image.getPixelAt (300, 17), juce::Colour (0xff000000));

    // The clip line at half scale: dark red one grid step under the first line.
    for (int i = 0; i < 100; ++i)
        frame (0.0, 0.5, -144.0, -144.0);

    showOnly (false, false, false, true);
    krtest::pumpPending();
    image = krtest::render (graph);

    // The 1-pixel line at y 30.1 lies over the grid line of row 30, half of it on row 29.
    const auto reddish = [] (juce::Colour c) { return c.getRed() > c.getGreen() + 30; };
    // The clip reading 0.5 maps to 15 + 15.1 = 30.1, so red must show on rows 29 and 30, and not
    // on 27 or 32.
    EXPECT_TRUE (reddish (image.getPixelAt (300, 30)));
    EXPECT_TRUE (reddish (image.getPixelAt (300, 29)));
    EXPECT_FALSE (reddish (image.getPixelAt (300, 32)) || reddish (image.getPixelAt (300, 27)));

    // Switched off, the clip line is gone with the next repaint.
    set (historyGraphShowClip, 0);
    krtest::pumpPending();
    EXPECT_FALSE (reddish (krtest::render (graph).getPixelAt (300, 30)));

    showOnly (true, true, true, true);
    set (historyGraphLength, 200);
}

TEST_F (HistoryGraphTest, LevelHistoryStartsAsSilenceNotAsAFullScaleLine)
{
    // A fresh instance: no frame has come yet. (The gain reduction would lie on the first
    // grid line: 0 dB is its true resting place.)
    showOnly (true, true, false, true);
    auto view = makeView();
    auto& graph = view->graph;
    // Only the rebuild from makeView has run, so the histories are still in their initial state.
    // Levels that start as silence leave nothing but the grid.
    ASSERT_EQ (graph.rebuildCount, 1);
    const auto image = krtest::render (graph);

    for (int y = 0; y < 196; ++y)
        ASSERT_EQ (image.getPixelAt (300, y), y % 15 == 0 ? gridColour : juce::Colour (0xff000000)) << "only the grid, row " << y;

    // The reduction line is hidden above because its resting value of 0 dB would draw over grid
    // row 15. Here it is turned back on for the tests that follow.
    set (historyGraphShowReduction, 1);
}

namespace
{
/** Counts the repaints a component asks for; the component owns it while it is installed. */
struct RepaintCounter : juce::CachedComponentImage
{
    // Installed as the graph's cached image, so every repaint request for the graph goes through
    // invalidate or invalidateAll and can be counted. Painting is forwarded to the component, so
    // rendering still works.
    explicit RepaintCounter (juce::Component& c) : component (c) {}

    void paint (juce::Graphics& g) override { component.paint (g); }
    bool invalidateAll() override
    {
        ++repaints;
        // Returning false tells JUCE that this object has dealt with the request, so it is counted
        // without being passed on to the peer.
        return false;
    }
    bool invalidate (const juce::Rectangle<int>&) override
    {
        ++repaints;
        return false;
    }
    void releaseResources() override {}

    juce::Component& component;
    int repaints = 0;
};
}

TEST_F (HistoryGraphTest, AFrameThatChangesNothingOnTheGraphPaintsNothing)
{
    set (historyGraphLength, 100);
    auto view = makeView();
    auto& graph = view->graph;
    // The component takes ownership of the counter. Setting the cached image to nullptr at the end
    // of the test deletes it.
    auto* counter = new RepaintCounter (graph);
    graph.setCachedComponentImage (counter);

    // A unit that sends silence: once the plotted window holds nothing else, each frame
    // still rebuilds but leaves the paths and the screen alone.
    for (int i = 0; i < 100; ++i)
        frame (0.0, 0.0, -144.0, -144.0);

    krtest::pumpPending();
    const auto path = elementsOf (graph.levelPath);
    const int rebuilds = graph.rebuildCount, redraws = graph.redrawCount;
    counter->repaints = 0;

    for (int i = 0; i < 5; ++i)
    {
        frame (0.0, 0.0, -144.0, -144.0);
        krtest::pumpPending();
    }

    // Every frame still rebuilds, but neither the redraw count nor the repaint count moves, and
    // the paths keep their size.
    EXPECT_EQ (graph.rebuildCount, rebuilds + 5);
    EXPECT_EQ (graph.redrawCount, redraws);
    EXPECT_EQ (counter->repaints, 0);
    EXPECT_EQ (elementsOf (graph.levelPath).size(), path.size());

    // A reading that moves, a setting, the length and the level type each draw again.
    struct Case
    {
        const char* what;
        std::function<void()> change;
    };
    // Each case runs after the previous ones and must cause exactly one redraw and at least one
    // repaint. The last two cases leave the RMS level type and length 150 in place for the checks
    // after the loop.
    const Case cases[] = {
        { "a new level", [&] { frame (0.0, 0.0, -144.0, -20.0); } },
        { "a new gain reduction", [&] { frame (2.0, 0.0, -144.0, -20.0); } },
        { "a new clip reading", [&] { frame (2.0, 0.5, -144.0, -20.0); } },
        { "the clip line hidden", [&] { set (historyGraphShowClip, 0); } },
        { "the clip line shown", [&] { set (historyGraphShowClip, 1); } },
        { "the level type", [&] { set (historyGraphLevelType, 1); } },
        { "the length", [&] { set (historyGraphLength, 150); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const int before = graph.redrawCount;
        counter->repaints = 0;
        c.change();
        krtest::pumpPending();
        EXPECT_EQ (graph.redrawCount, before + 1);
        EXPECT_GT (counter->repaints, 0);
    }

    EXPECT_EQ (graph.length, 150);
    // The RMS history is silent, at -144 dBFS, which gives 144 - 36 = 108, not the y that the
    // peak's -20 readings would give.
    EXPECT_EQ (elementsOf (graph.levelPath).back().y, 144.0f - 36.0f) << "the RMS history, silent, not the peak's -20";
    graph.setCachedComponentImage (nullptr);
    set (historyGraphLevelType, 0);
    set (historyGraphLength, 200);
}

TEST_F (HistoryGraphTest, BrokenReadingsStayFiniteInThePaths)
{
    set (historyGraphLength, 5);
    auto view = makeView();
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // NaN and both infinities go into every reading. All path coordinates must still be finite,
    // and painting must still complete.
    frame (nan, inf, -inf, nan);
    frame (inf, nan, nan, -inf);
    krtest::pumpPending();

    for (auto* path : { &view->graph.levelPath, &view->graph.levelFillPath, &view->graph.reductionPath, &view->graph.clipPath })
        for (const auto& e : elementsOf (*path))
            EXPECT_TRUE (std::isfinite (e.x) && std::isfinite (e.y));

    krtest::render (view->graph);
    set (historyGraphLength, 200);
}

TEST_F (HistoryGraphTest, FrameAndTitle)
{
    auto view = makeView();
    // The title is compared only inside 1..648 by 1..28, so the 1-pixel grey frame is left out.
    // The frame is checked separately at both side edges.
    const auto image = krtest::render (*view);
    const auto expected = krtest::renderText ("HISTORY GRAPH", 650, 250, { 0, 0, 650, 30 }, 20.0f, juce::Colours::white,
                                              juce::Justification::centred);
    EXPECT_EQ (krtest::countDifferences (image, { 1, 1, 648, 28 }, [&] (int x, int y) { return expected.getPixelAt (x, y); }), 0);
    EXPECT_EQ (image.getPixelAt (0, 100), juce::Colours::grey);
    EXPECT_EQ (image.getPixelAt (649, 100), juce::Colours::grey);
    EXPECT_TRUE (view->isOpaque() && view->graph.isOpaque());
}

TEST_F (HistoryGraphTest, ListenersAreRemovedWithTheView)
{
    // The frame-number parameter can have listeners other than this view, so its count is checked
    // relative to the value before. The clip switch is expected to have only the view as a
    // listener.
    const auto before = params.getNonAutomatableParam (meterFrameNo).listeners.size();
    {
        auto view = makeView();
        EXPECT_EQ (params.getNonAutomatableParam (meterFrameNo).listeners.size(), before + 1);
        EXPECT_EQ (params.getNonAutomatableParam (historyGraphShowClip).listeners.size(), 1u);
    }
    // Destroying the view must remove every listener it added.
    EXPECT_EQ (params.getNonAutomatableParam (meterFrameNo).listeners.size(), before);
    EXPECT_EQ (params.getNonAutomatableParam (historyGraphShowClip).listeners.size(), 0u);
}

TEST_F (HistoryGraphTest, FramesOffTheMessageThreadAreHandedOver)
{
    auto view = makeView();
    const int before = view->graph.rebuildCount;
    // Stores 11 in the registry with the view named as the source. The view's callback is then
    // invoked directly from another thread.
    params.setNonAutomatableParamValue (view.get(), meterFrameNo, 11);

    std::thread other ([&] { view->nonAutomatableParamValueChanged (meterFrameNo, 11); });
    other.join();

    // A call off the message thread must not update the view directly; it is handed over and only
    // takes effect when a message is handled.
    EXPECT_NE (view->lastFrameNo, 11);
    EXPECT_TRUE (krtest::pumpUntil ([&] { return view->lastFrameNo == 11 && view->graph.rebuildCount == before + 1; }));
}

//==============================================================================
TEST_F (HistoryGraphTest, OnScreenWindowPaintsOnTheMessageThreadAndClosesWhileFramesArrive)
{
    // Six rounds send 0, 4, 8 ... 20 frames and pump only after the even-numbered ones. The window
    // is therefore destroyed at different points: with nothing pending, or with a rebuild or
    // repaint still queued.
    for (int round = 0; round < 6; ++round)
    {
        SCOPED_TRACE (round);
        auto window = std::make_unique<HistoryGraphMetering> (params);
        window->setSize (650, 250);
        // The window goes on the desktop, so the operating system asks for its paint. The wait on
        // paintCount shows that painting really happened on the message thread.
        window->addToDesktop (0);
        window->setVisible (true);
        auto& graph = window->graph;

        ASSERT_TRUE (krtest::pumpUntil ([&] { return graph.paintCount > 0; })) << "the window shows the graph";

        // The window goes away at a different moment of the frames' flow each round: with a
        // rebuild or a repaint still pending, or with nothing left to do.
        for (int i = 0; i < round * 4; ++i)
        {
            frame (1.0 + i % 3, 0.2, -20.0, -10.0 + i % 5);

            if (i % 2 == 0)
                krtest::pumpPending();
        }

        if (round > 0)
        {
            // In every round after the first, at least one pumped frame has rebuilt beyond the
            // rebuild done at construction.
            EXPECT_GT (graph.rebuildCount, 1);
        }

        // Destroying the window while messages are still pending must not crash or touch freed
        // state.
        window.reset();
    }
}
