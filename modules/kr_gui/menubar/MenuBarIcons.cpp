#include "MenuBarIcons.h"

#include <algorithm>
#include <cmath>
#include <vector>

// Named rather than anonymous: the module compiles as one unit, beside the other files' helpers.
namespace MenuBarIconShapes
{
using P = juce::Point<float>;

float signedArea (const juce::Path& p)
{
    juce::PathFlatteningIterator it (p);
    double area = 0.0;

    while (it.next())
        area += (double) it.x1 * it.y2 - (double) it.x2 * it.y1;

    return (float) (area * 0.5);
}

/** Adds a closed polygon turning the way `sign` says, so that overlapping parts of one icon
    add up under non-zero winding instead of cancelling. */
void addPolygon (juce::Path& path, std::vector<P> points, float sign)
{
    double area = 0.0;
    for (size_t i = 0; i < points.size(); ++i)
    {
        const auto& a = points[i];
        const auto& b = points[(i + 1) % points.size()];
        area += (double) a.x * b.y - (double) b.x * a.y;
    }

    if ((area < 0.0) != (sign < 0.0f))
        std::reverse (points.begin(), points.end());

    path.startNewSubPath (points.front());

    for (size_t i = 1; i < points.size(); ++i)
        path.lineTo (points[i]);

    path.closeSubPath();
}

std::vector<P> circle (P centre, float radius)
{
    std::vector<P> points;

    for (int i = 0; i < 24; ++i)
    {
        const float a = juce::MathConstants<float>::twoPi * (float) i / 24.0f;
        points.push_back (centre + P (std::cos (a), std::sin (a)) * radius);
    }

    return points;
}

/** A thick straight bar between two points. */
std::vector<P> bar (P from, P to, float thickness)
{
    const auto d = to - from;
    const auto len = std::hypot (d.x, d.y);
    const P n (-d.y / len * thickness * 0.5f, d.x / len * thickness * 0.5f);
    return { from + n, to + n, to - n, from - n };
}

juce::Path nonZero (juce::Path p)
{
    p.setUsingNonZeroWinding (true);
    return p;
}
}

namespace MenuBarIcons
{
using namespace MenuBarIconShapes;

juce::Path menu()
{
    // The maker's mark: a bold K in a round badge, one outline.
    juce::Path p;
    const float s = 1.0f;
    addPolygon (p, circle ({ 10.0f, 10.0f }, 10.0f), s);
    juce::Path k;
    addPolygon (k, { { 6, 4 }, { 9, 4 }, { 9, 8.6f }, { 12.6f, 4 }, { 16, 4 }, { 11.4f, 9.6f }, { 16.2f, 16 }, { 12.6f, 16 }, { 9, 11.2f }, { 9, 16 }, { 6, 16 } }, -s);
    p.addPath (k);   // turning the other way, so the K is cut out of the badge
    return nonZero (p);
}

juce::Path undo()
{
    // The shaft arches from the head at the upper left over to the right and down.
    juce::Path centreLine;
    centreLine.startNewSubPath (9.0f, 6.0f);
    centreLine.cubicTo (22.0f, 4.0f, 33.5f, 7.0f, 33.5f, 19.0f);

    juce::Path p;
    juce::PathStrokeType (5.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt).createStrokedPath (p, centreLine);
    const float sign = signedArea (p) < 0.0f ? -1.0f : 1.0f;
    addPolygon (p, { { 0.0f, 6.5f }, { 10.5f, 0.0f }, { 10.5f, 12.0f } }, sign);
    return nonZero (p);
}

juce::Path redo()
{
    auto p = undo();
    p.applyTransform (juce::AffineTransform::scale (-1.0f, 1.0f));
    return nonZero (p);
}

juce::Path previousSnapshot()
{
    juce::Path p;
    p.startNewSubPath (0.0f, 5.0f);
    p.quadraticTo (7.0f, 3.0f, 15.0f, 0.0f);
    p.lineTo (15.0f, 10.0f);
    p.quadraticTo (7.0f, 7.0f, 0.0f, 5.0f);
    p.closeSubPath();
    return nonZero (p);
}

juce::Path nextSnapshot()
{
    auto p = previousSnapshot();
    p.applyTransform (juce::AffineTransform::scale (-1.0f, 1.0f));
    return nonZero (p);
}

juce::Path usb()
{
    // The trident lying down: dot on the left, shaft to the arrow head on the right, one
    // branch up to a round dot, one down to a square.
    const float s = 1.0f;
    juce::Path p;
    addPolygon (p, circle ({ 3.5f, 10.0f }, 3.5f), s);
    addPolygon (p, bar ({ 5.0f, 10.0f }, { 37.0f, 10.0f }, 2.6f), s);
    addPolygon (p, { { 36.0f, 5.5f }, { 45.0f, 10.0f }, { 36.0f, 14.5f } }, s);
    addPolygon (p, bar ({ 12.0f, 10.0f }, { 18.0f, 3.0f }, 2.4f), s);
    addPolygon (p, bar ({ 17.0f, 3.0f }, { 26.0f, 3.0f }, 2.4f), s);
    addPolygon (p, circle ({ 27.5f, 3.0f }, 2.9f), s);
    addPolygon (p, bar ({ 17.0f, 10.0f }, { 23.0f, 17.0f }, 2.4f), s);
    addPolygon (p, bar ({ 22.0f, 17.0f }, { 29.0f, 17.0f }, 2.4f), s);
    addPolygon (p, { { 28.5f, 14.2f }, { 34.0f, 14.2f }, { 34.0f, 19.8f }, { 28.5f, 19.8f } }, s);
    return nonZero (p);
}
}
