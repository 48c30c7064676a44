#include <gtest/gtest.h>
#include "metering/ColumnPlotter.h"

#include <cmath>
#include <limits>

// The column plotter stands in for the framework's path renderer: what it draws is checked
// against what the framework draws for the same path, column by column.

namespace
{
constexpr int width = 200, height = 120;

juce::Image blank()
{
    juce::Image image (juce::Image::RGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics (image).fillAll (juce::Colours::black);
    return image;
}

/** A column's white ink in pixels (0..height), and its vertical centre. */
struct ColumnInk
{
    float ink = 0.0f, centre = 0.0f;
};

ColumnInk inkOf (const juce::Image& image, int x)
{
    ColumnInk out;

    for (int y = 0; y < image.getHeight(); ++y)
    {
        const float v = (float) image.getPixelAt (x, y).getRed() / 255.0f;
        out.ink += v;
        out.centre += v * ((float) y + 0.5f);
    }

    if (out.ink > 0.0f)
        out.centre /= out.ink;

    return out;
}

float totalInk (const juce::Image& image)
{
    float sum = 0.0f;

    for (int x = 0; x < image.getWidth(); ++x)
        sum += inkOf (image, x).ink;

    return sum;
}

juce::Path polyline (const std::vector<juce::Point<float>>& points)
{
    juce::Path p;
    p.startNewSubPath (points.front());

    for (size_t i = 1; i < points.size(); ++i)
        p.lineTo (points[i]);

    return p;
}

/** A curve of n points over the width that swings by `swing` pixels, as a meter history does. */
juce::Path swinging (int n, float swing)
{
    std::vector<juce::Point<float>> points;

    for (int i = 0; i < n; ++i)
    {
        const auto x = (float) i * (float) (width - 1) / (float) (n - 1);
        points.push_back ({ x, 60.0f + swing * std::sin ((float) i * 0.37f) + 0.3f * swing * std::sin ((float) i * 1.7f) });
    }

    return polyline (points);
}

struct Drawn
{
    juce::Image framework, columns;
};

Drawn strokeBothWays (const juce::Path& path, float thickness, const juce::AffineTransform& transform = {})
{
    Drawn out { blank(), blank() };
    {
        juce::Graphics g (out.framework);
        g.setColour (juce::Colours::white);
        g.strokePath (path, juce::PathStrokeType (thickness), transform);
    }
    {
        juce::Graphics g (out.columns);
        ColumnPlotter plotter;
        plotter.setWidth (width);
        plotter.stroke (g, juce::Colours::white, path, transform, thickness);
    }
    return out;
}
}   // namespace

TEST (ColumnPlotterTest, StrokesCarryTheFrameworksInkAtItsPlaceInEveryColumn)
{
    // A curve that swings by many pixels from one point to the next is drawn by the framework
    // with a mitered spike at every turn and its ink spread over the neighbouring columns; per
    // column the plotter keeps that ink at its place, within a pixel or two.
    struct Case
    {
        const char* name;
        juce::Path path;
        float thickness;
        float centreTolerance, inkTolerance;
    };

    const std::vector<Case> cases {
        { "level, between two rows", polyline ({ { 0, 30.4f }, { 199, 30.4f } }), 1.0f, 0.05f, 0.05f },
        { "level, thicker", polyline ({ { 0, 30.0f }, { 199, 30.0f } }), 1.5f, 0.05f, 0.05f },
        { "one in one", polyline ({ { 0, 10 }, { 100, 110 } }), 1.0f, 0.2f, 0.1f },
        { "gentle", polyline ({ { 0, 20 }, { 199, 90 } }), 1.5f, 0.2f, 0.1f },
        { "steep zigzag", polyline ({ { 0, 10 }, { 20, 110 }, { 40, 10 }, { 60, 110 }, { 80, 10 }, { 100, 110 }, { 120, 10 }, { 140, 110 }, { 160, 10 }, { 180, 110 }, { 199, 10 } }),
          1.0f, 0.5f, 0.25f },
        { "a point every 6 pixels", swinging (34, 30.0f), 1.0f, 1.0f, 0.25f },
        { "a point every 2.5 pixels", swinging (80, 20.0f), 1.5f, 1.5f, 0.3f },
        { "a point every 1.2 pixels", swinging (170, 20.0f), 1.0f, 2.0f, 0.3f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto drawn = strokeBothWays (c.path, c.thickness);

        const float expected = totalInk (drawn.framework);
        ASSERT_GT (expected, 10.0f);
        EXPECT_NEAR (totalInk (drawn.columns), expected, expected * c.inkTolerance);

        // The framework spreads a steep line's ink into the neighbouring columns: compared over
        // three columns, away from the ends.
        for (int x = 2; x < width - 2; ++x)
        {
            float frameworkInk = 0.0f, frameworkCentre = 0.0f, columnsInk = 0.0f, columnsCentre = 0.0f;

            for (int dx = -1; dx <= 1; ++dx)
            {
                const auto f = inkOf (drawn.framework, x + dx), k = inkOf (drawn.columns, x + dx);
                frameworkInk += f.ink;
                frameworkCentre += f.ink * f.centre;
                columnsInk += k.ink;
                columnsCentre += k.ink * k.centre;
            }

            if (frameworkInk < 0.3f)
            {
                EXPECT_LT (columnsInk, 0.6f) << "column " << x;
                continue;
            }

            ASSERT_GT (columnsInk, 0.0f) << "column " << x;
            EXPECT_NEAR (columnsCentre / columnsInk, frameworkCentre / frameworkInk, c.centreTolerance) << "column " << x;
            EXPECT_NEAR (columnsInk, frameworkInk, juce::jmax (0.3f, frameworkInk * c.inkTolerance)) << "column " << x;
        }
    }
}

TEST (ColumnPlotterTest, AStretchEndsWhereItsPointsEndAndSubPathsStandApart)
{
    // Two stretches on one row, the first from x 10.5 to 40.25, the second from 100 to 150,
    // as the clip line's stretches are.
    juce::Path path;
    path.startNewSubPath (10.5f, 60.5f);
    path.lineTo (40.25f, 60.5f);
    path.startNewSubPath (100.0f, 60.5f);
    path.lineTo (150.0f, 60.5f);

    const auto drawn = strokeBothWays (path, 1.0f);

    for (int x : { 9, 41, 60, 99, 150 })
        EXPECT_EQ (inkOf (drawn.columns, x).ink, 0.0f) << "column " << x;

    EXPECT_NEAR (inkOf (drawn.columns, 10).ink, 0.5f, 0.02f);
    EXPECT_NEAR (inkOf (drawn.columns, 40).ink, 0.25f, 0.02f);
    EXPECT_NEAR (inkOf (drawn.columns, 20).ink, 1.0f, 0.02f);
    EXPECT_EQ (drawn.columns.getPixelAt (20, 60), juce::Colour (0xffffffff));
}

TEST (ColumnPlotterTest, TheTransformPlacesThePoints)
{
    // Point space as the history graph uses it: x the point index, y a value in dB.
    const auto path = polyline ({ { 0, -6 }, { 9, -6 } });
    const auto transform = juce::AffineTransform::scale (20.0f, 5.0f).translated (0.0f, 100.0f);
    const auto drawn = strokeBothWays (path, 1.0f, transform);

    EXPECT_NEAR (drawn.columns.getPixelAt (100, 69).getRed(), 127, 1);
    EXPECT_NEAR (drawn.columns.getPixelAt (100, 70).getRed(), 127, 1);
    EXPECT_GT (inkOf (drawn.columns, 179).ink, 0.9f);
    EXPECT_EQ (inkOf (drawn.columns, 180).ink, 0.0f);
}

TEST (ColumnPlotterTest, AFilledCurveHasTheFrameworksAreaInEveryColumn)
{
    for (int n : { 2, 37, 200, 500 })
    {
        SCOPED_TRACE (n);
        auto path = swinging (n, 35.0f);
        path.lineTo ((float) width - 1.0f, 110.0f);
        path.lineTo (0.0f, 110.0f);
        path.closeSubPath();

        auto framework = blank(), columns = blank();
        {
            juce::Graphics g (framework);
            g.setColour (juce::Colours::white);
            g.fillPath (path);
        }
        {
            juce::Graphics g (columns);
            ColumnPlotter plotter;
            plotter.setWidth (width);
            plotter.fill (g, juce::Colours::white, path, {});
        }

        // The curve runs from x 0 to 199.
        for (int x = 0; x < width - 1; ++x)
        {
            const auto f = inkOf (framework, x), k = inkOf (columns, x);
            EXPECT_NEAR (k.ink, f.ink, 0.5f) << "column " << x;
            EXPECT_EQ (columns.getPixelAt (x, 109), juce::Colour (0xffffffff)) << "column " << x;
            EXPECT_EQ (columns.getPixelAt (x, 110), juce::Colour (0xff000000)) << "column " << x;
        }
    }
}

TEST (ColumnPlotterTest, PointsOffThePlotOrNotFiniteDrawOnlyWhatLiesOnIt)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();

    juce::Path path;
    path.startNewSubPath (-1.0e30f, 50.0f);
    path.lineTo (1.0e30f, 50.0f);
    path.startNewSubPath (10.0f, nan);
    path.lineTo (20.0f, 30.0f);
    path.lineTo (inf, 30.0f);
    path.startNewSubPath (-50.0f, -1000.0f);
    path.lineTo (-10.0f, 1000.0f);

    auto image = blank();
    juce::Graphics g (image);
    ColumnPlotter plotter;
    plotter.setWidth (width);
    plotter.stroke (g, juce::Colours::white, path, {}, 1.0f);
    plotter.fill (g, juce::Colours::white, path, {});

    // Only the first, endless line shows: along its row, over the whole width.
    for (int x = 0; x < width; ++x)
    {
        EXPECT_NEAR (image.getPixelAt (x, 49).getRed(), 127, 1) << "column " << x;
        EXPECT_NEAR (inkOf (image, x).ink, 1.0f, 0.01f) << "column " << x;
    }

    // Nothing to draw into: no column at all.
    plotter.setWidth (0);
    plotter.stroke (g, juce::Colours::white, polyline ({ { 0, 10 }, { 100, 20 } }), {}, 1.0f);
}
