/*
 * Tests the settings panel against a real plugin instance's registry of non-automatable values.
 * The panel subclass counts the callbacks it gets, and a spy listens on every index the panel
 * registers for, so each test sees both what reaches the registry and what comes back to the
 * panel. The cases cover layout, one integer write per control with the panel as source, registry
 * values shown without being written back, view switching, section collapse, painting, detaching
 * and whole captions. Button clicks are posted by the framework, so each click is followed by
 * pumping the message queue.
 */
#include "editor/tests/MenuTestSupport.h"
#include "editor/KorrinLookAndFeel.h"
#include "metering/MeteringComponent.h"
#include "support/Rendering.h"
#include "plugin/tests/PluginInstanceTestAccess.h"

using namespace menutest;
using N = ParamData::NotAutomatableParamEnum;

namespace
{
/** The panel, counting what the registry tells it. */
struct CountingPanel : MenuComponent
{
    using MenuComponent::MenuComponent;

    // Counts before forwarding so the panel still updates its controls; an index with no entry
    // reads as 0 through the map's default.
    void nonAutomatableParamValueChanged (int index, juce::var value) override
    {
        ++heard[index];
        MenuComponent::nonAutomatableParamValueChanged (index, value);
    }

    std::map<int, int> heard;
};

/** Records every value written to the registry's display settings. */
struct ValueSpy : KrParamsManager::NonAutomatableParamListener
{
    // Keeps the var as received so tests can check that it was written as an int.
    void nonAutomatableParamValueChanged (int index, juce::var value) override { values.push_back ({ index, value }); }
    std::vector<std::pair<int, juce::var>> values;
};

struct SettingsPanelTest : ::testing::Test
{
    // The spy listens on exactly the indices the panel registers for, so every value the panel
    // writes is recorded.
    SettingsPanelTest()
    {
        panel = std::make_unique<CountingPanel> (params);
        // The expected positions in the layout test assume this size: a 5 px margin each side
        // leaves 340 wide rows, and the last row ends at 425.
        panel->setSize (350, 430);

        for (auto index : MenuComponent::registeredValues)
            params.addNonAutomatableParamListener (&spy, index, KrParamsManager::registerOnly);
    }

    // Unregisters the spy while it and the registry both exist; the spy is destroyed before the
    // plugin that owns the registry.
    ~SettingsPanelTest() override
    {
        for (auto index : MenuComponent::registeredValues)
            params.removeNonAutomatableParamListener (&spy, index);
    }

    /** A click as the framework makes it: posted, then handled. */
    static void click (juce::Button& b)
    {
        b.triggerClick();
        krtest::pumpPending();
    }

    // A dynamic_cast to a reference throws std::bad_cast if the row at that index is another kind,
    // and findRow's result is dereferenced, so the index must have a row.
    DoubleSettingComponent& doubleRow (int index) { return dynamic_cast<DoubleSettingComponent&> (*panel->findRow (index)); }
    TickSettingComponent& tickRow (int index) { return dynamic_cast<TickSettingComponent&> (*panel->findRow (index)); }
    MultipleSettingComponent& comboRow (int index) { return dynamic_cast<MultipleSettingComponent&> (*panel->findRow (index)); }
    SliderSettingComponent& sliderRow (int index) { return dynamic_cast<SliderSettingComponent&> (*panel->findRow (index)); }

    OlvexPluginInstance plugin;
    // Declared after plugin, so it is bound only once the plugin that owns the registry has been
    // constructed.
    OlvexParamsManager& params = PluginInstanceTestAccess::params (plugin);
    std::unique_ptr<CountingPanel> panel;
    ValueSpy spy;
};
}

TEST_F (SettingsPanelTest, RowsAndSelectorsSitAtTheirPlaces)
{
    // Listed top to bottom, as the panel stacks them.
    std::vector<juce::Component*> inOrder { panel->generalSettings[0], panel->screenSelectors[0] };

    for (auto* row : panel->limiterMeterSettings)
        inOrder.push_back (row);
    inOrder.push_back (panel->screenSelectors[1]);
    for (auto* row : panel->kMeterSettings)
        inOrder.push_back (row);
    inOrder.push_back (panel->screenSelectors[2]);
    for (auto* row : panel->historyGraphSettings)
        inOrder.push_back (row);

    // Each item starts 5 px below the previous one's bottom: 23 apart after an 18 high row, 27
    // after a 22 high selector. For example, the selector at 169 ends at 191, so the next row
    // starts at 196.
    const int ys[] = { 50, 73, 100, 123, 146, 169, 196, 219, 242, 265, 292, 315, 338, 361, 384, 407 };
    ASSERT_EQ (inOrder.size(), std::size (ys));

    for (size_t i = 0; i < inOrder.size(); ++i)
    {
        const bool selector = dynamic_cast<ScreenSelectorButton*> (inOrder[i]) != nullptr;
        EXPECT_EQ (inOrder[i]->getBounds(), juce::Rectangle<int> (5, ys[i], 340, selector ? 22 : 18)) << i;
        EXPECT_TRUE (inOrder[i]->isVisible());
    }

    // 407 + 18: the last history row ends 5 px above the panel's 430 bottom.
    EXPECT_EQ (inOrder.back()->getBottom(), 425);

    const char* selectorNames[] = { "Limiter meters", "K-Meter", "History graph" };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (panel->screenSelectors[i]->getButtonText(), juce::String (selectorNames[i]));
        EXPECT_EQ (panel->screenSelectors[i]->openerButton.getBounds(), juce::Rectangle<int> (5, 5, 11, 11));
        // All three selectors share one radio group, so turning one on turns the others off.
        EXPECT_EQ (panel->screenSelectors[i]->getRadioGroupId(), 102);
    }

    // Inside a 340 x 18 row: caption 166 wide, one control at 174 (166 wide), two at 174 and 259 (81 wide).
    auto& two = doubleRow (N::measurePoint);
    // 174 + 81 = 255, a 4 px gap gives 259, and 259 + 81 = 340 ends at the row's right edge, as
    // 174 + 166 does for a single control.
    EXPECT_EQ (two.first().getBounds(), juce::Rectangle<int> (174, 0, 81, 18));
    EXPECT_EQ (two.second().getBounds(), juce::Rectangle<int> (259, 0, 81, 18));
    EXPECT_EQ (comboRow (N::kMeterMode).box().getBounds(), juce::Rectangle<int> (174, 0, 166, 18));
    EXPECT_EQ (two.label, juce::String ("Measure source"));
    EXPECT_EQ (two.first().getButtonText(), juce::String ("input"));
    EXPECT_EQ (two.second().getButtonText(), juce::String ("output"));
}

// For each control: clear the records, act once, then expect exactly one int write at that index
// with the expected value, and no callback to the panel.
TEST_F (SettingsPanelTest, EveryControlWritesItsValueWithThePanelAsSource)
{
    struct Case
    {
        int index;
        std::function<void()> act;
        juce::var expected;
    };

    // Tick rows invert the current value, so the expected value is read from the registry while
    // the cases are built, before any action has run.
    const auto initialTick = [&] (int index) { return (bool) params.getNonAutomatableParamValue (index); };
    const std::vector<Case> cases {
        { N::measurePoint, [&] { click (doubleRow (N::measurePoint).second()); }, 1 },
        { N::mainScaleType, [&] { click (doubleRow (N::mainScaleType).second()); }, 1 },
        { N::mainScalePeakHoldTime, [&] { click (doubleRow (N::mainScalePeakHoldTime).second()); }, 1 },
        { N::grMeterZoom, [&] { click (tickRow (N::grMeterZoom).tick()); }, initialTick (N::grMeterZoom) ? 0 : 1 },
        { N::kMeterRmsMode, [&] { click (doubleRow (N::kMeterRmsMode).second()); }, 1 },
        { N::kMeterMode, [&] { comboRow (N::kMeterMode).box().setSelectedItemIndex (2, juce::sendNotificationSync); }, 2 },
        { N::kMeterHoldTime, [&] { comboRow (N::kMeterHoldTime).box().setSelectedItemIndex (3, juce::sendNotificationSync); }, 3 },
        { N::historyGraphLength, [&] { sliderRow (N::historyGraphLength).slider().setValue (250.0, juce::sendNotificationSync); }, 250 },
        { N::historyGraphLevelType, [&] { click (doubleRow (N::historyGraphLevelType).second()); }, 1 },
        { N::historyGraphShowLevel, [&] { click (tickRow (N::historyGraphShowLevel).tick()); }, initialTick (N::historyGraphShowLevel) ? 0 : 1 },
        { N::historyGraphShowLevelFill, [&] { click (tickRow (N::historyGraphShowLevelFill).tick()); }, initialTick (N::historyGraphShowLevelFill) ? 0 : 1 },
        { N::historyGraphShowClip, [&] { click (tickRow (N::historyGraphShowClip).tick()); }, initialTick (N::historyGraphShowClip) ? 0 : 1 },
        { N::historyGraphShowReduction, [&] { click (tickRow (N::historyGraphShowReduction).tick()); }, initialTick (N::historyGraphShowReduction) ? 0 : 1 },
    };

    for (const auto& c : cases)
    {
        // Names the failing case in the test output.
        SCOPED_TRACE (ParamData::naParamName[c.index]);
        spy.values.clear();
        panel->heard.clear();

        c.act();

        // ASSERT stops the test here, so values[0] below is only read when it exists.
        ASSERT_EQ (spy.values.size(), 1u);
        EXPECT_EQ (spy.values[0].first, c.index);
        EXPECT_TRUE (spy.values[0].second.isInt());
        EXPECT_EQ ((int) spy.values[0].second, (int) c.expected);
        EXPECT_EQ ((int) params.getNonAutomatableParamValue (c.index), (int) c.expected);
        // The panel passes itself as source, and the registry does not call a source back with its
        // own value.
        EXPECT_EQ (panel->heard[c.index], 0) << "the source is not called back";
    }
}

TEST_F (SettingsPanelTest, TwoButtonRowsKeepExactlyOneOn)
{
    // Written with no source, so the panel is told and shows value 0 as the first button on.
    params.setNonAutomatableParamValue (nullptr, N::mainScaleType, juce::var (0));
    auto& row = doubleRow (N::mainScaleType);
    ASSERT_TRUE (row.first().getToggleState());

    // Clicking either button flips the value between 0 and 1, whichever is on, so exactly one of
    // the two stays lit.
    click (row.second());   // RMS while PEAK is on
    EXPECT_FALSE (row.first().getToggleState());
    EXPECT_TRUE (row.second().getToggleState());
    EXPECT_EQ (params.getNonAutomatableParamValue (N::mainScaleType), juce::var (1));

    click (row.second());   // RMS again: back to PEAK
    EXPECT_TRUE (row.first().getToggleState());
    EXPECT_FALSE (row.second().getToggleState());
    EXPECT_EQ (params.getNonAutomatableParamValue (N::mainScaleType), juce::var (0));

    click (row.first());   // PEAK while on: RMS
    EXPECT_EQ (params.getNonAutomatableParamValue (N::mainScaleType), juce::var (1));
}

TEST_F (SettingsPanelTest, RegistryValuesAreShownWithoutBeingWrittenBack)
{
    params.setNonAutomatableParamValue (nullptr, N::mainScalePeakHoldTime, juce::var (true));
    // A bool true reaches the row as 1 and lights the second button.
    EXPECT_TRUE (doubleRow (N::mainScalePeakHoldTime).second().getToggleState()) << "true counts as 1";
    EXPECT_FALSE (doubleRow (N::mainScalePeakHoldTime).first().getToggleState());

    params.setNonAutomatableParamValue (nullptr, N::kMeterHoldTime, juce::var (2));
    EXPECT_EQ (comboRow (N::kMeterHoldTime).box().getText(), juce::String ("10s"));

    // 7 has no item in the box, so the text shown stays as it was.
    params.setNonAutomatableParamValue (nullptr, N::kMeterHoldTime, juce::var (7));
    EXPECT_EQ (comboRow (N::kMeterHoldTime).box().getText(), juce::String ("10s")) << "out of the list: unchanged";

    // The slider clamps to 100..500 and drops fractions: 900.7 gives 500, 10 gives 100, and 321.9
    // gives 321 rather than 322.
    params.setNonAutomatableParamValue (nullptr, N::historyGraphLength, juce::var (900.7));
    EXPECT_EQ (sliderRow (N::historyGraphLength).slider().getValue(), 500.0);
    params.setNonAutomatableParamValue (nullptr, N::historyGraphLength, juce::var (10));
    EXPECT_EQ (sliderRow (N::historyGraphLength).slider().getValue(), 100.0);
    params.setNonAutomatableParamValue (nullptr, N::historyGraphLength, juce::var (321.9));
    EXPECT_EQ (sliderRow (N::historyGraphLength).slider().getValue(), 321.0);

    params.setNonAutomatableParamValue (nullptr, N::historyGraphShowClip, juce::var (1.0));
    EXPECT_TRUE (tickRow (N::historyGraphShowClip).tick().getToggleState());
    // Only a value equal to 1 ticks the box; 2 leaves it unticked.
    params.setNonAutomatableParamValue (nullptr, N::historyGraphShowClip, juce::var (2));
    EXPECT_FALSE (tickRow (N::historyGraphShowClip).tick().getToggleState());

    // Each change above reached the spy once, from the test: nothing came back from the panel.
    EXPECT_EQ (spy.values.size(), 8u);
}

TEST_F (SettingsPanelTest, ChoosingAViewSwitchesMetersViewAndTheMeterArea)
{
    // A meter view listening to the same registry, so the test can see which meter becomes
    // visible.
    MeteringComponent meters (params);
    meters.setSize (650, 250);

    params.setNonAutomatableParamValue (nullptr, N::metersView, juce::var (0));
    // Recorded to show that switching views leaves the panel's layout as it was.
    const auto boundsBefore = panel->screenSelectors[2]->getBounds();
    auto* kMeter = panel->screenSelectors[1];

    panel->heard.clear();
    click (*kMeter);
    EXPECT_EQ (params.getNonAutomatableParamValue (N::metersView), juce::var (1));
    EXPECT_TRUE (kMeter->getToggleState());
    EXPECT_FALSE (panel->screenSelectors[0]->getToggleState());
    EXPECT_FALSE (panel->screenSelectors[2]->getToggleState());
    // Unlike other controls, the view is written with no source, so the panel hears its own write
    // exactly once.
    EXPECT_EQ (panel->heard[N::metersView], 1) << "sent without source, heard back like any view";
    EXPECT_TRUE (meters.kMetering.isVisible());
    EXPECT_FALSE (meters.barMetering.isVisible());
    EXPECT_EQ (panel->screenSelectors[2]->getBounds(), boundsBefore) << "the sections stay as they were";

    click (*panel->screenSelectors[2]);
    EXPECT_EQ (params.getNonAutomatableParamValue (N::metersView), juce::var (2));
    EXPECT_TRUE (meters.historyGraphMetering.isVisible());

    click (*panel->screenSelectors[0]);
    EXPECT_TRUE (meters.barMetering.isVisible());

    // Values beyond the ends select the nearest selector.
    params.setNonAutomatableParamValue (nullptr, N::metersView, juce::var (5));
    // 5 lands on the last selector and -3 on the first.
    EXPECT_TRUE (panel->screenSelectors[2]->getToggleState());
    params.setNonAutomatableParamValue (nullptr, N::metersView, juce::var (-3));
    EXPECT_TRUE (panel->screenSelectors[0]->getToggleState());
    EXPECT_FALSE (panel->screenSelectors[2]->getToggleState());
}

TEST_F (SettingsPanelTest, AnOpenerCollapsesAndExpandsItsSection)
{
    auto& opener = panel->screenSelectors[1]->openerButton;
    // Sections start expanded.
    ASSERT_TRUE (opener.getToggleState());

    click (opener);
    EXPECT_FALSE (opener.getToggleState());

    for (auto* row : panel->kMeterSettings)
        EXPECT_FALSE (row->isVisible());

    // The three hidden K-meter rows take no space: the selector moves up 3 × 23 = 69, from 265 to
    // 196, and the first history row follows 27 below it.
    EXPECT_EQ (panel->screenSelectors[2]->getY(), 196);
    EXPECT_EQ (panel->historyGraphSettings[0]->getY(), 223);
    EXPECT_TRUE (panel->limiterMeterSettings[0]->isVisible());

    // The right-pointing triangle covers the middle of the opener's left edge; the
    // down-pointing one does not.
    auto leftMiddle = [&] { return krtest::render (*panel->screenSelectors[1]).getPixelAt (5 + 2, 5 + 5); };
    EXPECT_TRUE (krtest::near (leftMiddle(), juce::Colour (0xffa0a0a0), 30)) << leftMiddle().toDisplayString (true);

    click (opener);
    EXPECT_TRUE (opener.getToggleState());

    for (auto* row : panel->kMeterSettings)
        EXPECT_TRUE (row->isVisible());

    // Expanding restores the original position.
    EXPECT_EQ (panel->screenSelectors[2]->getY(), 265);
    EXPECT_FALSE (krtest::near (leftMiddle(), juce::Colour (0xffa0a0a0), 30)) << leftMiddle().toDisplayString (true);
}

TEST_F (SettingsPanelTest, PaintsItsTitleAndCaptions)
{
    const auto image = krtest::render (*panel);
    // The top-left and bottom-left pixels must match two different colours, each within a
    // tolerance of 2.
    EXPECT_TRUE (krtest::near (image.getPixelAt (2, 2), juce::Colour (0xff4a4a4a), 2));
    EXPECT_TRUE (krtest::near (image.getPixelAt (2, 428), juce::Colour (0xff404040), 2));
    // The brightest pixel in the top strip, where the title is drawn.
    EXPECT_TRUE (krtest::near (krtest::brightest (image, { 100, 0, 150, 30 }), juce::Colour (0xffa0a0a0), 4)) << "SETTINGS";

    // The caption ends at x 166 of its row, right-aligned.
    auto rowImage = krtest::render (*panel->generalSettings[0]);
    // Ink in x 120..166 shows that the caption reaches its right end at 166.
    EXPECT_TRUE (krtest::hasInk (rowImage, { 120, 0, 46, 18 }));
}

TEST_F (SettingsPanelTest, ADetachedPanelNeitherWritesNorListens)
{
    // After detaching, the registry keeps only the spy as a listener, and clicks on the panel
    // write nothing.
    panel->detachFromRegistry();
    EXPECT_EQ (params.getNonAutomatableParam (N::metersView).listeners.size(), 1u) << "only the spy";

    spy.values.clear();
    click (doubleRow (N::measurePoint).second());
    click (*panel->screenSelectors[1]);
    EXPECT_TRUE (spy.values.empty());
}

namespace
{
/** Renders as usual and notes every glyph drawn. */
struct GlyphRecorder : juce::LowLevelGraphicsSoftwareRenderer
{
    using juce::LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;

    // Records the glyph and then forwards it, so the image still renders normally.
    void drawGlyph (int glyphNumber, const juce::AffineTransform& t) override
    {
        glyphs.push_back (glyphNumber);
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, t);
    }

    std::vector<int> glyphs;
};

// Depth-first, parent before children, so rows nested at any depth are collected in paint order.
void findRows (juce::Component& c, std::vector<SettingComponent*>& rows)
{
    if (auto* row = dynamic_cast<SettingComponent*> (&c))
        rows.push_back (row);

    for (auto* child : c.getChildren())
        findRows (*child, rows);
}
}

// Each row is painted into a glyph-recording renderer, and its glyphs must equal the caption's own
// glyphs in the default typeface; any ellipsis or shortened caption would give a different list.
TEST_F (SettingsPanelTest, EveryCaptionIsDrawnWholeInTheWindowsTypeface)
{
    // Texts take their typeface from the default look-and-feel, as in the window.
    KorrinLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    std::vector<SettingComponent*> rows;
    findRows (*panel, rows);
    ASSERT_GE (rows.size(), 10u);
    bool sawPeakHold = false;

    for (auto* row : rows)
    {
        // A cleared ARGB image the size of the row.
        juce::Image image (juce::Image::ARGB, row->getWidth(), row->getHeight(), true);
        GlyphRecorder recorder (image);
        juce::Graphics g (recorder);
        // paint() draws only the row itself, not its child controls, so the only glyphs recorded
        // are the caption's.
        row->paint (g);

        // The caption's own glyphs, in order: no ellipsis, nothing left out.
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        // The height is the row's height less 2, and spaces are removed because they draw no
        // glyph.
        juce::Font (juce::Font ((float) (row->getHeight() - 2))).getTypefacePtr()->getGlyphPositions (row->label.removeCharacters (" "), glyphs, offsets);
        const std::vector<int> expected (glyphs.begin(), glyphs.end());

        EXPECT_EQ (recorder.glyphs, expected) << row->label;
        // Confirms that this long caption was among the rows checked.
        sawPeakHold = sawPeakHold || row->label == "Level meter peak hold time";
    }

    EXPECT_TRUE (sawPeakHold);
    // Resets the default before the local look-and-feel is destroyed.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
