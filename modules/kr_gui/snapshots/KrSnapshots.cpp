/*
 * Draws the snapshot selector: 32 toggle buttons in one radio group, each showing its number as
 * two slanted sixteen-segment LED digits. The segment shapes are built once into a shared array of
 * 17 paths, 16 leant segments and an upright decimal point. Each button adds every piece twice
 * into unlitPath, and the pieces for its tens and units digits into litPath, with the second
 * position moved right by one glyph width. resized fits both paths into digitArea via
 * glyphTransform, and paintButton fills frame, unlit and lit paths, then a blurred inner shadow.
 */
#include "KrSnapshots.h"
#include "../utils/StackBlur.h"

namespace
{
// The glyph is drawn upright in a box of digitWidth x digitHeight, then leant right by about
// 10 degrees and moved to where the display's design places it.
constexpr float digitWidth = 7.9f, digitHeight = 12.7f;
constexpr float thickness = 1.2f, half = thickness / 2.0f, gap = 0.2f;
constexpr float slant = 0.176f;   // tan (10 degrees)
constexpr float originX = 9.3f, originY = 7.7f;

// Joins the points in order into one closed subpath; the first point is dereferenced
// unconditionally, so at least one is required.
juce::Path polygon (std::initializer_list<juce::Point<float>> points)
{
    juce::Path p;
    auto it = points.begin();
    p.startNewSubPath (*it);

    while (++it != points.end())
        p.lineTo (*it);

    p.closeSubPath();
    return p;
}

/** A horizontal bar from x0 to x1 around the line y, pointed at the ends that meet a corner. */
juce::Path bar (float x0, float x1, float y, bool pointedLeft, bool pointedRight)
{
    juce::Path p;
    // A pointed end starts half a thickness in and meets at the line y, e.g. with thickness 1.2 a
    // pointed left end runs from x0 + 0.6 at its edges to x0 at its middle.
    p.startNewSubPath (pointedLeft ? x0 + half : x0, y - half);
    p.lineTo (pointedRight ? x1 - half : x1, y - half);

    if (pointedRight)
        p.lineTo (x1, y);

    p.lineTo (pointedRight ? x1 - half : x1, y + half);
    p.lineTo (pointedLeft ? x0 + half : x0, y + half);

    if (pointedLeft)
        p.lineTo (x0, y);

    p.closeSubPath();
    return p;
}

/** A vertical segment from y0 to y1 around the line x, pointed at both ends. */
juce::Path vertical (float x, float y0, float y1, float halfWidth = half)
{
    // A hexagon that tapers to single points at y0 and y1 and is 2 * halfWidth wide between y0 +
    // halfWidth and y1 - halfWidth.
    return polygon ({ { x, y0 }, { x + halfWidth, y0 + halfWidth }, { x + halfWidth, y1 - halfWidth }, { x, y1 }, { x - halfWidth, y1 - halfWidth }, { x - halfWidth, y0 + halfWidth } });
}

/** A diagonal strip from a to b. */
juce::Path diagonal (juce::Point<float> a, juce::Point<float> b)
{
    constexpr float s = 0.7f;
    // The signs follow the direction from a to b, so the extra corners fall inside the box spanned
    // by a and b: a (0,0), b (5,5) gives (0.7,0), (5,4.3), (4.3,5) and (0,0.7).
    const float sx = b.x > a.x ? s : -s, sy = b.y > a.y ? s : -s;
    return polygon ({ a, { a.x + sx, a.y }, { b.x, b.y - sy }, b, { b.x - sx, b.y }, { a.x, a.y + sy } });
}

std::array<juce::Path, 17> buildPieces()
{
    constexpr float w = digitWidth, h = digitHeight, midX = w / 2.0f, midY = h / 2.0f;
    // With w 7.9 and h 12.7, the inner cells keep a gap from outer segments and centre strokes:
    // upper left spans x 1.4..3.15 and y 1.4..5.55, lower right x 4.75..6.5 and y 7.15..11.3.
    constexpr float cellLeft = thickness + gap, cellRight = w - thickness - gap;
    constexpr float innerLeft = midX - half - gap, innerRight = midX + half + gap;
    constexpr float upperTop = thickness + gap, upperBottom = midY - half - gap;
    constexpr float lowerTop = midY + half + gap, lowerBottom = h - thickness - gap;

    // The order fixes the indices that getLitPieces names; the empty last slot receives the
    // decimal point after the lean.
    std::array<juce::Path, 17> pieces {
        bar (half + gap, midX - gap / 2.0f, half, true, false),            // top, left half
        bar (midX + gap / 2.0f, w - half - gap, half, false, true),        // top, right half
        vertical (w - half, half + gap, midY - gap),                       // right, upper
        vertical (w - half, midY + gap, h - half - gap),                   // right, lower
        bar (midX + gap / 2.0f, w - half - gap, h - half, false, true),    // bottom, right half
        bar (half + gap, midX - gap / 2.0f, h - half, true, false),        // bottom, left half
        vertical (half, midY + gap, h - half - gap),                       // left, lower
        vertical (half, half + gap, midY - gap),                           // left, upper
        bar (half + gap, midX - gap / 2.0f, midY, true, false),            // middle, left half
        bar (midX + gap / 2.0f, w - half - gap, midY, false, true),        // middle, right half
        vertical (midX, upperTop, upperBottom, 0.5f),                      // centre, upper
        vertical (midX, lowerTop, lowerBottom, 0.5f),                      // centre, lower
        diagonal ({ innerRight, upperBottom }, { cellRight, upperTop }),   // diagonal, upper right
        diagonal ({ innerLeft, lowerTop }, { cellLeft, lowerBottom }),     // diagonal, lower left
        diagonal ({ cellLeft, upperTop }, { innerLeft, upperBottom }),     // diagonal, upper left
        diagonal ({ innerRight, lowerTop }, { cellRight, lowerBottom }),   // diagonal, lower right
        {}
    };

    // The mapping is x' = x - slant * y + originX + slant * h and y' = y + originY, so the glyph's
    // bottom left (0, 12.7) lands at (9.3, 20.4) and its top left (0, 0) at about (11.54, 7.7),
    // leaning right.
    const auto lean = juce::AffineTransform (1.0f, -slant, originX + slant * h, 0.0f, 1.0f, originY);

    // Only the 16 segments lean; slot 16 is filled afterwards, so the point stays upright.
    for (int i = 0; i < 16; ++i)
        pieces[(size_t) i].applyTransform (lean);

    pieces[16].addEllipse (18.2f, 18.9f, 1.5f, 1.5f);   // decimal point, round and upright
    return pieces;
}

const std::array<juce::Path, 17>& pieces()
{
    // The language initialises a function-local static once, even with concurrent first calls, so
    // every button shares one set of paths.
    static const auto all = buildPieces();
    return all;
}
}

//==============================================================================
juce::Path KrSnapshots::SnapshotNumber::getPiece (int index)
{
    // An index outside 0..16 returns an empty path instead of reading past the array.
    return juce::isPositiveAndBelow (index, 17) ? pieces()[(size_t) index] : juce::Path();
}

std::vector<int> KrSnapshots::SnapshotNumber::getLitPieces (int digit)
{
    // 0/1 top halves, 2/3 right upper/lower, 4/5 bottom right/left halves, 6/7 left lower/upper,
    // 8/9 middle left/right halves, 10/11 centre upper/lower.
    switch (digit)
    {
        // Only pieces 0..11 appear in this table; the diagonals and the point show in every button
        // solely as part of the unlit path. A digit outside 0..9 lights nothing.
        case 0: return { 0, 1, 2, 3, 4, 5, 6, 7 };
        case 1: return { 0, 10, 11, 4, 5 };
        case 2: return { 0, 1, 2, 8, 9, 6, 4, 5 };
        case 3: return { 0, 1, 2, 9, 3, 4, 5 };
        case 4: return { 7, 8, 9, 2, 3 };
        case 5: return { 0, 1, 7, 8, 9, 3, 4, 5 };
        case 6: return { 0, 1, 7, 6, 4, 5, 3, 8, 9 };
        case 7: return { 0, 1, 2, 3 };
        case 8: return { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 };
        case 9: return { 0, 1, 2, 3, 4, 5, 7, 8, 9 };
        default: return {};
    }
}

float KrSnapshots::SnapshotNumber::getPositionWidth()
{
    juce::Path all;

    for (auto& p : pieces())
        all.addPath (p);

    // The union includes the upright decimal point, so this width runs from the leftmost leant
    // segment to the point's right edge; the constructor moves the second position by the same
    // amount.
    return all.getBounds().getWidth();
}

juce::Colour KrSnapshots::SnapshotNumber::litColour (bool on)
{
    // Same dimming as paintButton uses for a button that is off.
    return on ? juce::Colour (onArgb) : juce::Colour (onArgb).withBrightness (0.4f);
}

juce::Colour KrSnapshots::SnapshotNumber::unlitColour()
{
    // Same blend as paintButton uses for the unlit path.
    return juce::Colour (onArgb).interpolatedWith (juce::Colour (offArgb), 0.95f);
}

KrSnapshots::SnapshotNumber::SnapshotNumber (int n)
    : LeftButtonControl<juce::Button> ("SnapButton_" + juce::String (n)),
      number (n)
{
    // Combined with the radio group set by the selector, a click switches this button on and the
    // group switches the others off.
    setClickingTogglesState (true);

    for (auto& p : pieces())
        unlitPath.addPath (p);

    // One full set of pieces is this wide, so the copy added with this offset sits just right of
    // the first.
    const float d = unlitPath.getBounds().getWidth();
    const auto second = juce::AffineTransform::translation (d, 0.0f);

    for (auto& p : pieces())
        unlitPath.addPath (p, second);

    // Example: number 7 gives tens 0 and units 7, showing "07"; number 23 lights the pieces of 2
    // then those of 3 shifted right.
    for (int i : getLitPieces ((number / 10) % 10))
        litPath.addPath (pieces()[(size_t) i]);

    for (int i : getLitPieces (number % 10))
        litPath.addPath (pieces()[(size_t) i], second);
}

void KrSnapshots::SnapshotNumber::resized()
{
    const auto bounds = unlitPath.getBounds();

    // An empty glyph would put a zero height in the division below.
    if (bounds.isEmpty())
        return;

    // Scales the two-digit glyph to a fixed share of digitArea's height, then translates it so its
    // scaled centre lands on digitArea's centre.
    const float s = digitArea.getHeight() * 0.76666665f / bounds.getHeight();
    const auto scaled = bounds.transformedBy (juce::AffineTransform::scale (s));
    glyphTransform = juce::AffineTransform::scale (s).translated (digitArea.getCentre() - scaled.getCentre());
}

void KrSnapshots::SnapshotNumber::paintButton (juce::Graphics& g, bool, bool)
{
    // Both values come from digitArea: with a 50 x 30 area, the corner and blur radius is 5 and
    // the shadow drops 2 pixels.
    const int radius = (int) (digitArea.getWidth() / 10.0f);
    const int dy = (int) (digitArea.getHeight() * 0.066666666f);

    juce::Path frame;
    frame.addRoundedRectangle (digitArea, digitArea.getWidth() / 10.0f);

    g.setColour (offColour);
    g.fillPath (frame);

    g.setColour (onColour.interpolatedWith (offColour, 0.95f));
    g.fillPath (unlitPath, glyphTransform);

    // The toggle state alone picks full or dimmed red; highlight and down states are ignored.
    g.setColour (getToggleState() ? onColour : onColour.withBrightness (0.4f));
    g.fillPath (litPath, glyphTransform);

    drawInnerShadow (g, frame, { 0, dy }, radius);
}

void KrSnapshots::SnapshotNumber::drawInnerShadow (juce::Graphics& g, const juce::Path& frame,
                                                   juce::Point<int> offset, int radius) const
{
    // A drop shadow of everything outside the frame, seen only inside it: the framework's
    // drop shadow has no stack blur of a given radius, so it is built here.
    const auto frameBox = frame.getBounds().getSmallestIntegerContainer();
    // The area covers the frame and its shifted copy, widened by the blur radius plus one so the
    // blur has pixels to draw from. It is limited to the clip bounds widened the same way.
    const auto area = frameBox.getUnion (frameBox + offset)
                          .expanded (radius + 1)
                          .getIntersection (g.getClipBounds().expanded (radius + 1));

    // An area two pixels or less in either direction leaves nothing to draw.
    if (area.getWidth() <= 2 || area.getHeight() <= 2)
        return;

    juce::Image mask (juce::Image::SingleChannel, area.getWidth(), area.getHeight(), true, juce::SoftwareImageType());

    {
        juce::Graphics mg (mask);
        juce::Path outside;
        outside.addRectangle (mask.getBounds().toFloat());
        // Shifts the frame by the offset into mask coordinates.
        outside.addPath (frame, juce::AffineTransform::translation ((offset - area.getPosition()).toFloat()));
        // Even-odd filling punches the shifted frame out of the rectangle, so the mask is white
        // everywhere except inside the moved frame.
        outside.setUsingNonZeroWinding (false);
        mg.setColour (juce::Colours::white);
        mg.fillPath (outside);
    }

    // A radius of zero leaves the mask's edge sharp.
    if (radius > 0)
        kr::stackBlur (mask, radius);

    juce::Graphics::ScopedSaveState state (g);
    // Only the part of the blurred outside that falls inside the frame shows. With the hole moved
    // down by dy, this is a dark band along the frame's top edge fading downwards.
    g.reduceClipRegion (frame);
    g.setColour (shadowColour);
    // The single-channel mask is drawn as alpha filled with shadowColour.
    g.drawImageAt (mask, area.getX(), area.getY(), true);
}

//==============================================================================
KrSnapshots::KrSnapshots()
    : buttons (makeButtons (std::make_index_sequence<numButtons>()))
{
    for (int i = 0; i < numButtons; ++i)
    {
        auto& button = buttons[(size_t) i];
        button.setRadioGroupId (radioGroupId);
        addAndMakeVisible (button);

        // The SafePointer guards the button, and the toggle check reports only clicks that leave
        // the button on: index 0 reports the button showing 1.
        button.onClick = [this, i, safe = juce::Component::SafePointer<SnapshotNumber> (&button)] {
            if (onSnapshotSelected != nullptr && safe != nullptr && safe->getToggleState())
                onSnapshotSelected (i);
        };
    }
}

void KrSnapshots::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);
}

void KrSnapshots::resized()
{
    const int width = getWidth(), height = getHeight();
    const float W = (float) width, H = (float) height;

    // The display grid is 97 x 9 units; u is the largest unit at which it fits.
    const float u = (H / W >= 0.0927835f) ? W / 97.0f : H / 9.0f;

    // With u 10 in 970 x 120: cells are 60 x 40, x0 is 5 and y0 is 20, while the exact grid starts
    // at left 10 and top 25.
    const int cellW = (int) (6.0f * u), cellH = (int) (4.0f * u);
    const int x0 = (width - 16 * cellW) / 2, y0 = (height - 2 * cellH) / 2;
    const float left = (W - 95.0f * u) / 2.0f, top = (H - 7.0f * u) / 2.0f;

    for (int i = 0; i < 16; ++i)
    {
        auto& upper = buttons[(size_t) i];
        auto& lower = buttons[(size_t) i + 16];
        const int x = x0 + i * cellW;
        // Buttons sit on whole-pixel cells, but digits follow the exact float grid. digitArea is
        // given relative to each button: for i 0 it is (5, 5, 50, 30) in both rows.
        const float digitX = (float) i * 6.0f * u + left;

        upper.setBounds (x, y0, cellW, cellH);
        upper.setDigitArea ({ digitX - (float) x, top - (float) y0, 5.0f * u, 3.0f * u });
        // Called directly, since setBounds with an unchanged cell size would not re-fit the moved
        // digit area.
        upper.resized();

        lower.setBounds (x, y0 + cellH, cellW, cellH);
        lower.setDigitArea ({ digitX - (float) x, top + 4.0f * u - (float) (y0 + cellH), 5.0f * u, 3.0f * u });
        lower.resized();
    }

    repaint();
}
