/*
 * Draws paths by summarising them per pixel column instead of rasterising them: each column
 * gathers the vertical and horizontal extent touched and the area of ink inside it, then is
 * painted as one rectangle. stroke turns the ink into an alpha, the covered fraction of that
 * rectangle; fill turns it into the height of a solid span ending at the column's lowest edge.
 * setWidth sizes the columns and must come first; firstUsed and lastUsed bound the touched
 * columns, and clearUsed resets just those after each draw.
 */
#include "ColumnPlotter.h"

#include <cmath>
#include <limits>

namespace
{
// Start values for the extents, so the first jmin or jmax in a column replaces them.
constexpr float far = std::numeric_limits<float>::max();
}

void ColumnPlotter::setWidth (int n)
{
    columns.assign ((size_t) juce::jmax (0, n), { far, -far, far, -far, 0.0f });
    firstUsed = 0;
    lastUsed = -1;
}

ColumnPlotter::Column& ColumnPlotter::use (int column) noexcept
{
    // An empty range (last below first, as after a reset) starts at this column; otherwise it
    // widens. The caller must pass a column inside 0..size-1.
    firstUsed = lastUsed < firstUsed ? column : juce::jmin (firstUsed, column);
    lastUsed = juce::jmax (lastUsed, column);
    return columns[(size_t) column];
}

void ColumnPlotter::clearUsed() noexcept
{
    for (int c = firstUsed; c <= lastUsed; ++c)
        columns[(size_t) c] = { far, -far, far, -far, 0.0f };

    firstUsed = 0;
    lastUsed = -1;
}

bool ColumnPlotter::columnRange (float x0, float x1, int& first, int& last) const noexcept
{
    // Compared as floats first: a coordinate far off the plot must not overflow an int.
    const auto width = (float) columns.size();

    if (! (x1 > 0.0f && x0 < width))
        return false;

    // Example with 100 columns: x0 -5 and x1 3.2 give columns 0 to 3; x1 3.0 gives 0 to 2, since
    // column 3 is only touched at its edge. NaN fails the test above.
    first = (int) std::floor (juce::jmax (x0, 0.0f));
    last = (int) std::ceil (juce::jmin (x1, width)) - 1;
    return first <= last;
}

template <typename AddSegment, typename AddJoin>
void ColumnPlotter::addSegments (const juce::Path& path, const juce::AffineTransform& transform, AddSegment&& add, AddJoin&& join)
{
    // Curves are taken as straight lines to their end points; control points are ignored.
    juce::Path::Iterator it (path);
    juce::Point<float> beforeLast, last, subPathStart;
    bool started = false, haveBeforeLast = false;

    while (it.next())
    {
        juce::Point<float> end;

        switch (it.elementType)
        {
            case juce::Path::Iterator::startNewSubPath:
                last = subPathStart = juce::Point<float> (it.x1, it.y1).transformedBy (transform);
                started = true;
                haveBeforeLast = false;
                continue;

            case juce::Path::Iterator::lineTo: end = { it.x1, it.y1 }; break;
            case juce::Path::Iterator::quadraticTo: end = { it.x2, it.y2 }; break;
            case juce::Path::Iterator::cubicTo: end = { it.x3, it.y3 }; break;

            case juce::Path::Iterator::closePath:
                // The closing edge gets no join, and the next segment starts a new join chain.
                if (started)
                    add (last, subPathStart);

                last = subPathStart;
                haveBeforeLast = false;
                continue;

            default:
                continue;
        }

        end = end.transformedBy (transform);

        // Zero-length steps are dropped so a join never sees a segment without direction.
        if (end == last)
            continue;

        if (started)
        {
            if (haveBeforeLast)
                join (beforeLast, last, end);

            add (last, end);
            beforeLast = last;
            haveBeforeLast = true;
        }

        last = end;
        started = true;
    }
}

template <typename Fn>
void ColumnPlotter::forEachSpan (juce::Point<float> a, juce::Point<float> b, Fn&& fn) noexcept
{
    int first = 0, last = -1;

    if (! columnRange (a.x, b.x, first, last))
        return;

    // Callers pass a.x below b.x. Example a (2.5,10), b (4.5,14): column 2 spans 2.5..3 with y
    // 10..11, column 3 spans 3..4 with y 11..13, column 4 spans 4..4.5 with y 13..14.
    const float slope = (b.y - a.y) / (b.x - a.x);

    for (int c = first; c <= last; ++c)
    {
        const float l = juce::jmax (a.x, (float) c), r = juce::jmin (b.x, (float) c + 1.0f);

        if (r <= l)
            continue;

        auto& col = use (c);
        col.left = juce::jmin (col.left, l);
        col.right = juce::jmax (col.right, r);
        fn (col, l, r, a.y + slope * (l - a.x), a.y + slope * (r - a.x));
    }
}

void ColumnPlotter::addStrokeSegment (juce::Point<float> a, juce::Point<float> b, float thickness) noexcept
{
    if (! (std::isfinite (a.x) && std::isfinite (a.y) && std::isfinite (b.x) && std::isfinite (b.y)))
        return;

    if (b.x < a.x)
        std::swap (a, b);

    const float half = thickness * 0.5f;
    const float dx = b.x - a.x, dy = b.y - a.y;
    int first = 0, last = -1;

    // Nearly vertical segments are handled here so the slope below never divides by almost zero.
    if (dx < 1.0e-4f)
    {
        // Vertical: the stroke's width in the column of its x.
        if (! columnRange (a.x - half, a.x + half, first, last))
            return;

        for (int c = first; c <= last; ++c)
        {
            const float l = juce::jmax (a.x - half, (float) c), r = juce::jmin (a.x + half, (float) c + 1.0f);
            auto& col = use (c);
            col.top = juce::jmin (col.top, juce::jmin (a.y, b.y));
            col.bottom = juce::jmax (col.bottom, juce::jmax (a.y, b.y));
            col.left = juce::jmin (col.left, l);
            col.right = juce::jmax (col.right, r);
            // Ink is the segment's length times the stroke's width inside this column.
            col.ink += std::abs (dy) * (r - l);
        }

        return;
    }

    // Example: slope 1 and thickness 2 give secant 1.414, across 1.414 and beyond 0.707; a
    // horizontal line gives across and beyond both equal to half the thickness.
    const float slope = dy / dx;
    const float secant = std::sqrt (1.0f + slope * slope);
    const float across = half * secant;   // half the stroke's height above and below the line
    const float beyond = half / secant;   // how far a butt end reaches past its point vertically
    const float lowest = juce::jmin (a.y, b.y) - beyond, highest = juce::jmax (a.y, b.y) + beyond;

    forEachSpan (a, b, [&] (Column& col, float l, float r, float yl, float yr) {
        // Top and bottom are clamped to the ends' reach so a steep segment's extent does not run
        // past its own end points.
        col.top = juce::jmin (col.top, juce::jmax (lowest, juce::jmin (yl, yr) - across));
        col.bottom = juce::jmax (col.bottom, juce::jmin (highest, juce::jmax (yl, yr) + across));
        col.ink += thickness * secant * (r - l);
    });
}

void ColumnPlotter::addStrokeJoin (juce::Point<float> a, juce::Point<float> b, juce::Point<float> c, float thickness) noexcept
{
    // The segments' own strokes end square at b; on the outside of the turn the framework's
    // mitered joint fills the gap up to where the two outer edges meet, or, when that lies more
    // than three thicknesses beyond them, only the triangle between their ends.
    const auto d1 = b - a, d2 = c - b;
    const float l1 = d1.getDistanceFromOrigin(), l2 = d2.getDistanceFromOrigin();
    // The cross product: its sign gives the turn direction, and zero means the segments are in
    // line and need no joint.
    const float turn = d1.x * d2.y - d1.y * d2.x;

    if (! (l1 > 0.0f && l2 > 0.0f && std::isfinite (turn)) || turn == 0.0f)
        return;

    const float half = thickness * 0.5f;
    const float side = turn > 0.0f ? -1.0f : 1.0f;   // the outside of the turn
    const juce::Point<float> n1 (-d1.y / l1 * side * half, d1.x / l1 * side * half);
    const juce::Point<float> n2 (-d2.y / l2 * side * half, d2.x / l2 * side * half);
    const auto o1 = b + n1, o2 = b + n2;

    const auto triangle = [] (juce::Point<float> p, juce::Point<float> q, juce::Point<float> r) {
        return 0.5f * std::abs ((q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x));
    };

    // Example: thickness 2 turning from (0,0)-(10,0) to (10,10) gives o1 (10,-1), o2 (11,0) and
    // bevel 0.5; along is 0.1, and meet (11,-1) lies 1 from o1, so the miter adds 0.5 and the
    // total 1 is the corner square.
    float area = triangle (b, o1, o2);
    juce::Point<float> tip = b;

    // Where the outer edges, continued, meet.
    const float along = ((o2.x - o1.x) * d2.y - (o2.y - o1.y) * d2.x) / turn;
    const auto meet = o1 + d1 * along;

    if (along > 0.0f && (meet - o1).getDistanceSquaredFromOrigin() < 9.0f * thickness * thickness)
    {
        area += triangle (o1, meet, o2);
        tip = meet;
    }

    int first = 0, last = -1;
    const float lowX = juce::jmin (o1.x, o2.x, tip.x), highX = juce::jmax (o1.x, o2.x, tip.x);

    // A joint of zero width is widened to 1e-3 so it still lands in one column.
    if (! columnRange (lowX, juce::jmax (highX, lowX + 1.0e-3f), first, last))
        return;

    const float lowY = juce::jmin (o1.y, o2.y, tip.y), highY = juce::jmax (o1.y, o2.y, tip.y);
    const float share = area / (float) (last - first + 1);

    for (int col = first; col <= last; ++col)
    {
        auto& column = use (col);
        column.top = juce::jmin (column.top, lowY);
        column.bottom = juce::jmax (column.bottom, highY);
        column.left = juce::jmin (column.left, juce::jmax (lowX, (float) col));
        column.right = juce::jmax (column.right, juce::jmin (highX, (float) col + 1.0f));
        column.ink += share;
    }
}

void ColumnPlotter::addFillSegment (juce::Point<float> a, juce::Point<float> b) noexcept
{
    if (! (std::isfinite (a.x) && std::isfinite (a.y) && std::isfinite (b.x) && std::isfinite (b.y)))
        return;

    // Edges that run left to right bound the area from above, those that run back from below:
    // the signed areas above each edge add up to the area inside (a vertical edge adds none).
    const float sign = b.x >= a.x ? -1.0f : 1.0f;

    if (b.x < a.x)
        std::swap (a, b);

    if (b.x - a.x <= 0.0f)
        return;

    forEachSpan (a, b, [sign] (Column& col, float l, float r, float yl, float yr) {
        // Only the lowest edge is kept; fill draws the ink as a span up from it.
        col.bottom = juce::jmax (col.bottom, juce::jmax (yl, yr));
        col.ink += sign * 0.5f * (yl + yr) * (r - l);
    });
}

void ColumnPlotter::stroke (juce::Graphics& g, juce::Colour colour, const juce::Path& path,
                            const juce::AffineTransform& transform, float thickness)
{
    addSegments (
        path, transform, [this, thickness] (auto a, auto b) { addStrokeSegment (a, b, thickness); },
        [this, thickness] (auto a, auto b, auto c) { addStrokeJoin (a, b, c, thickness); });

    for (int c = firstUsed; c <= lastUsed; ++c)
    {
        const auto& col = columns[(size_t) c];
        const float w = col.right - col.left, h = col.bottom - col.top;

        if (! (w > 0.0f && h > 0.0f && col.ink > 0.0f))
            continue;

        // Alpha is the covered fraction: a horizontal line of thickness 1 fills its 1 x 1
        // rectangle, alpha 1; a 45-degree line of thickness 1 gives ink 1.414 over 1 x 2.414,
        // alpha about 0.59.
        g.setColour (colour.withMultipliedAlpha (juce::jmin (1.0f, col.ink / (w * h))));
        g.fillRect (juce::Rectangle<float> (col.left, col.top, w, h));
    }

    clearUsed();
}

void ColumnPlotter::fill (juce::Graphics& g, juce::Colour colour, const juce::Path& path, const juce::AffineTransform& transform)
{
    addSegments (
        path, transform, [this] (auto a, auto b) { addFillSegment (a, b); }, [] (auto, auto, auto) {});
    g.setColour (colour);

    for (int c = firstUsed; c <= lastUsed; ++c)
    {
        const auto& col = columns[(size_t) c];
        const float w = col.right - col.left;

        if (w > 0.0f && col.ink > 0.0f)
        {
            const float h = col.ink / w;
            g.fillRect (juce::Rectangle<float> (col.left, col.bottom - h, w, h));
        }
    }

    clearUsed();
}
