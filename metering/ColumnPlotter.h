#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** Draws the curves of a plot whose points lie a pixel or more apart from left to right, as the
    framework draws dense waveforms: one anti-aliased vertical span per pixel column.

    The framework's path renderer pays for every scanline that an edge crosses, and a stroke has
    two edges: a curve of a few hundred points that swings up and down costs it tens of
    thousands of crossings and a sort of every scanline. Per column the cost is one rectangle,
    however far the curve swings. A stroke shows, in each column, the stroke's vertical extent
    there, at the opacity of the share of that extent that the stroke covers, so that a line
    keeps its weight at every slope. Curve elements are taken as straight lines to their ends. */
class ColumnPlotter
{
public:
    /** The number of pixel columns from x 0 that drawing may touch (allocates). */
    void setWidth (int columns);

    /** Strokes the path in the colour, with the given thickness in pixels and butt ends. */
    void stroke (juce::Graphics&, juce::Colour, const juce::Path&, const juce::AffineTransform&, float thickness);

    /** Fills a closed path that, in every column, reaches down to its lowest edge there (a
        curve closed along a baseline below it). The area in each column is exact. */
    void fill (juce::Graphics&, juce::Colour, const juce::Path&, const juce::AffineTransform&);

private:
    struct Column
    {
        float top, bottom, left, right, ink;
    };

    template <typename AddSegment, typename AddJoin>
    void addSegments (const juce::Path&, const juce::AffineTransform&, AddSegment&&, AddJoin&&);

    void addStrokeSegment (juce::Point<float> a, juce::Point<float> b, float thickness) noexcept;
    void addStrokeJoin (juce::Point<float> a, juce::Point<float> b, juce::Point<float> c, float thickness) noexcept;
    void addFillSegment (juce::Point<float> a, juce::Point<float> b) noexcept;
    bool columnRange (float x0, float x1, int& first, int& last) const noexcept;

    /** Calls fn (column, left, right, yLeft, yRight) for each column that the segment from a to
        b (a.x < b.x) crosses, with the part of it inside that column; widens the column's span. */
    template <typename Fn>
    void forEachSpan (juce::Point<float> a, juce::Point<float> b, Fn&&) noexcept;
    Column& use (int column) noexcept;
    void clearUsed() noexcept;

    std::vector<Column> columns;
    int firstUsed = 0, lastUsed = -1;
};
