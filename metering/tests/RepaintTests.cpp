// What a new meter frame makes the window paint again: only the pixels that change, and
// painting just those gives the same picture as painting everything.

#include <gtest/gtest.h>
#include "metering/BarMetering.h"
#include "metering/KMetering.h"
#include "editor/KorrinLookAndFeel.h"
#include "plugin/PluginInstance.h"
#include "plugin/tests/PluginInstanceTestAccess.h"
#include "support/Rendering.h"

using namespace ParamData;

namespace
{
/** Stands in for the window's repaint: records the areas a component marks dirty. The
    component owns it while it is installed. */
struct DirtyAreas : juce::CachedComponentImage
{
    explicit DirtyAreas (juce::Component& c) : component (c) {}

    void paint (juce::Graphics& g) override { component.paint (g); }
    bool invalidateAll() override
    {
        areas.add (component.getLocalBounds());
        return false;
    }
    bool invalidate (const juce::Rectangle<int>& a) override
    {
        areas.add (a.getIntersection (component.getLocalBounds()));
        return false;
    }
    void releaseResources() override {}

    int area() const
    {
        int n = 0;
        for (auto& r : areas)
            n += r.getWidth() * r.getHeight();
        return n;
    }

    juce::Component& component;
    juce::RectangleList<int> areas;
};

/** The component painted where it was marked dirty, over what it showed before. */
juce::Image paintDirty (juce::Component& c, const juce::Image& before, const juce::RectangleList<int>& areas)
{
    auto image = before.createCopy();
    juce::Graphics g (image);
    g.reduceClipRegion (areas);
    c.paint (g);
    return image;
}

int differences (const juce::Image& a, const juce::Image& b)
{
    return krtest::countDifferences (
        a, a.getBounds(), [&] (int x, int y) { return b.getPixelAt (x, y); }, 0);
}

struct RepaintTest : ::testing::Test
{
    void SetUp() override { juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel); }
    void TearDown() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    void set (int index, juce::var value) { params.setNonAutomatableParamValue (nullptr, index, value); }

    /** Applies a change to a component, then checks that painting only its dirty areas over the
        old picture gives the new picture, and returns how many pixels were dirty. */
    int changeAndCheck (juce::Component& c, const std::function<void()>& change)
    {
        const auto before = krtest::render (c);
        auto* dirty = new DirtyAreas (c);
        c.setCachedComponentImage (dirty);
        dirty->areas.clear();   // installing it repaints the whole component
        change();
        const auto areas = dirty->areas;
        const int area = dirty->area();
        c.setCachedComponentImage (nullptr);

        const auto expected = krtest::render (c);
        EXPECT_EQ (differences (paintDirty (c, before, areas), expected), 0) << "the dirty areas miss a change";
        return area;
    }

    KorrinLookAndFeel lookAndFeel;
    OlvexPluginInstance plugin;
    OlvexParamsManager& params = PluginInstanceTestAccess::params (plugin);
};
}

TEST_F (RepaintTest, BarViewPaintsOnlyWhatAReadingChanges)
{
    set (meterPeakPhL, -10.0);
    set (meterPeakPhR, -12.0);
    set (meterPeakL, -20.0);
    BarMetering view (params);
    auto& level = view.levelComponent;
    const int barPixels = 495 * 20;

    // A level 0.5 dB higher: a few columns at the mask's edge.
    EXPECT_LT (changeAndCheck (level.scale1, [&] { set (meterPeakL, -19.5); }), barPixels / 20);

    // The same hold again, as the unit sends it with every frame: nothing at all.
    EXPECT_EQ (changeAndCheck (level.scale1, [&] { set (meterPeakPhL, -10.0); }), 0);
    EXPECT_EQ (changeAndCheck (level.text1, [&] { set (meterPeakPhL, -10.0); }), 0);
    EXPECT_EQ (changeAndCheck (level.scale2, [&] { set (meterPeakPhL, -10.0); }), 0);

    // A new hold: the marker's old and new place, and its own read-out; not the other channel.
    EXPECT_LT (changeAndCheck (level.scale1, [&] { set (meterPeakPhL, -8.0); }), barPixels / 10);
    EXPECT_GT (changeAndCheck (level.text1, [&] { set (meterPeakPhL, -7.0); }), 0);
    EXPECT_EQ (changeAndCheck (level.text2, [&] { set (meterPeakPhL, -6.0); }), 0);

    // A new hold that reads the same to a tenth: the read-out stays; where only the colour
    // changes (-0.0 white, 0.0 red), it is painted.
    EXPECT_EQ (changeAndCheck (level.text1, [&] { set (meterPeakPhL, -6.02); }), 0);
    EXPECT_GT (changeAndCheck (level.text1, [&] { set (meterPeakPhL, -6.1); }), 0);
    changeAndCheck (level.text1, [&] { set (meterPeakPhL, -0.01); });
    EXPECT_GT (changeAndCheck (level.text1, [&] { set (meterPeakPhL, 0.0); }), 0);
    changeAndCheck (level.text1, [&] { set (meterPeakPhL, -6.0); });

    // Holds that disappear repaint both channels whole.
    changeAndCheck (level.scale2, [&] { set (meterPeakPhL, -40.0); set (meterPeakPhR, -40.0); });
    changeAndCheck (level.scale1, [&] { set (meterPeakPhL, -3.0); });

    // Gain reduction and clipper: the columns between the old and the new edge.
    EXPECT_LT (changeAndCheck (view.grComponent.scale1, [&] { set (meterGrL, 1.0); }), 376 * 20 / 4);
    EXPECT_LT (changeAndCheck (view.clipComponent.scale, [&] { set (meterClip, 0.1); }), 156 * 40 / 5);
    changeAndCheck (view.grComponent.scale2, [&] { set (grMeterZoom, true); set (meterGrR, 2.0); });

    // Large jumps and readings that are no number are still painted right.
    changeAndCheck (level.scale1, [&] { set (meterPeakL, 10.0); });
    changeAndCheck (level.scale1, [&] { set (meterPeakL, std::numeric_limits<double>::quiet_NaN()); });
    changeAndCheck (level.scale1, [&] { set (meterPeakL, -16.5); });
}

TEST_F (RepaintTest, KMeterPaintsOnlyWhatAReadingChanges)
{
    set (meterPeakPhL, -10.0);
    set (meterPeakL, -20.0);
    KMetering view (params);
    view.setSize (650, 250);
    auto& bar = view.peakLeftBar;
    const int barPixels = 619 * 18;

    EXPECT_LT (changeAndCheck (bar, [&] { set (meterPeakL, -19.5); }), barPixels / 20);
    EXPECT_EQ (changeAndCheck (bar, [&] { set (meterPeakPhL, -10.0); }), 0) << "a repeated hold";
    EXPECT_LT (changeAndCheck (bar, [&] { set (meterPeakPhL, -9.0); }), barPixels / 5) << "marker and K value";
    EXPECT_EQ (changeAndCheck (view.peakRightBar, [&] { set (meterPeakL, -18.0); }), 0) << "the other bars";

    // The mono RMS number: painted when the whole number shown changes, not before.
    set (kMeterRmsMode, 1);
    set (meterRmsMono, -20.0);
    EXPECT_EQ (changeAndCheck (view.rmsValue, [&] { set (meterRmsMono, -20.3); }), 0) << "still 0 on K-20";
    EXPECT_GT (changeAndCheck (view.rmsValue, [&] { set (meterRmsMono, -19.4); }), 0) << "+1";
    EXPECT_GT (changeAndCheck (view.rmsValue, [&] { set (meterRmsMono, -16.0); }), 0) << "+4, red";
    set (kMeterRmsMode, 0);

    changeAndCheck (bar, [&] { set (meterPeakL, 5.0); });
    changeAndCheck (bar, [&] { set (meterPeakPhL, 2.0); });
    changeAndCheck (bar, [&] { set (meterPeakPhL, -150.0); });
    changeAndCheck (bar, [&] { set (meterPeakPhL, std::numeric_limits<double>::quiet_NaN()); });
    changeAndCheck (bar, [&] { set (kMeterMode, 2); });
    set (kMeterMode, 0);
}
