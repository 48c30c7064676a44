/*
 * The menu bar's buttons and their icons. MenuBarButton accepts a left click, or a right click
 * alone where acceptsRightClick allows it, and raises rightClick around the base handlers so that
 * an onClick run from there can tell the two apart; its content colour comes from the enabled and
 * toggle states. The shape button fits a path into its bounds and draws it shrunk while pressed,
 * and the text button sizes a bold font to a height. The USB button blinks between two colours on
 * a timer while it is not connected and units are listed. The icons are built from polygons turned
 * so that overlaps fill under non-zero winding.
 */
#include "MenuBarButtons.h"
#include "resources/Resources.h"

MenuBarButton::MenuBarButton()
    : LeftButtonControl<juce::Button> ("MenuBarButton")
{
}

bool MenuBarButton::acceptsPress (juce::ModifierKeys mods) const
{
    // A right press counts only with neither left nor middle down, and only on a button that sets
    // acceptsRightClick, as the paste button does.
    const bool rightAlone = mods.isRightButtonDown() && ! mods.isLeftButtonDown() && ! mods.isMiddleButtonDown();
    return isLeftButtonAlone (mods) || (acceptsRightClick && rightAlone);
}

void MenuBarButton::mouseDown (const juce::MouseEvent& e)
{
    // rightClick is true only while the base handler runs, so a click handled from there sees it,
    // and the reset afterwards leaves the next left click reading false.
    if (e.mods.isRightButtonDown())
        rightClick = true;

    LeftButtonControl<juce::Button>::mouseDown (e);
    rightClick = false;
}

void MenuBarButton::mouseUp (const juce::MouseEvent& e)
{
    // The framework button calls onClick from here, synchronously, when the click completes.
    if (e.mods.isRightButtonDown())
        rightClick = true;

    LeftButtonControl<juce::Button>::mouseUp (e);
    rightClick = false;
}

void MenuBarButton::setColours (const MainMenuColours& c)
{
    onColour = c.on;
    normalColour = c.normal;
    disabledColour = c.disabled;
}

juce::Colour MenuBarButton::getContentColour() const
{
    // Disabled wins over the toggle state.
    if (! isEnabled())
        return disabledColour;

    return getToggleState() ? onColour : normalColour;
}

//==============================================================================
bool MenuBarShapeButton::isEmptyShape (const juce::Path& p)
{
    // Only line or curve segments count, so a path made of moves and closes alone is empty, and
    // sizing and painting skip it.
    juce::Path::Iterator it (p);

    while (it.next())
        if (it.elementType == juce::Path::Iterator::lineTo || it.elementType == juce::Path::Iterator::quadraticTo
            || it.elementType == juce::Path::Iterator::cubicTo)
            return false;

    return true;
}

void MenuBarShapeButton::fitShapeInto (juce::Rectangle<float> area)
{
    const auto b = shape.getBounds();

    // A zero-sized area or shape would give no usable scale, so the shape stays as it is.
    if (area.getWidth() <= 0.0f || area.getHeight() <= 0.0f || b.getWidth() <= 0.0f || b.getHeight() <= 0.0f)
        return;

    shape.applyTransform (shape.getTransformToScaleToFit (area, true, juce::Justification::centred));
}

void MenuBarShapeButton::setContentHeight (float h)
{
    if (isEmptyShape (shape))
        return;

    const float w = (float) getWidth(), hb = (float) getHeight();
    // The vertical margin is also used as the side inset: for a 40 x 24 button and h = 16, m = 4
    // and the area is { 4, 4, 32, 16 }; the shape keeps its proportions, so the narrower limit
    // wins.
    const float m = (hb - h) * 0.5f;
    fitShapeInto ({ m, m, w - 2.0f * m, h });
    repaint();
}

void MenuBarShapeButton::resized()
{
    if (isEmptyShape (shape))
        return;

    const auto b = shape.getBounds();
    // An area the size of the shape's own bounds, centred in the button, only moves the shape to
    // the centre and keeps its size.
    fitShapeInto ({ ((float) getWidth() - b.getWidth()) / 2.0f, ((float) getHeight() - b.getHeight()) / 2.0f,
                    b.getWidth(), b.getHeight() });
    repaint();
}

void MenuBarShapeButton::setShape (const juce::Path& p)
{
    const bool wasEmpty = isEmptyShape (shape);
    // A replaced shape takes the old one's height; a first shape on an empty button keeps its own
    // coordinates until the next resize or setContentHeight.
    const float oldHeight = wasEmpty ? 0.0f : shape.getBounds().getHeight();

    shape = p;
    shape.setUsingNonZeroWinding (true);

    if (! wasEmpty)
        setContentHeight (oldHeight);
}

int MenuBarShapeButton::getContentWidthForHeight (float h)
{
    const auto b = shape.getBounds();

    if (isEmptyShape (shape) || b.getHeight() <= 0.0f)
        return 0;

    // Width in proportion to height, truncated: bounds of 45 x 20 at h = 10 give 22.
    return (int) (b.getWidth() * h / b.getHeight());
}

void MenuBarShapeButton::paintButton (juce::Graphics& g, bool, bool shouldDrawButtonAsDown)
{
    if (isEmptyShape (shape) || g.getClipBounds().isEmpty())
        return;

    g.setColour (getContentColour());

    if (! shouldDrawButtonAsDown)
    {
        g.fillPath (shape);
        return;
    }

    // Pressed: 8 % smaller around the same centre.
    const auto b = shape.getBounds();
    // The same inset comes off both sides, so the pressed rectangle keeps the centre; jmax keeps
    // its size from going negative.
    const float dx = downShrink * b.getWidth(), dy = downShrink * b.getHeight();
    const juce::Rectangle<float> pressed (b.getX() + dx, b.getY() + dy,
                                          juce::jmax (0.0f, b.getWidth() - 2.0f * dx),
                                          juce::jmax (0.0f, b.getHeight() - 2.0f * dy));

    if (pressed.isEmpty())
        return;

    g.fillPath (shape, shape.getTransformToScaleToFit (pressed, true, juce::Justification::centred));
}

//==============================================================================
MenuBarUsbButton::~MenuBarUsbButton()
{
    // The blink timer stops before the button's members go, so no tick reaches them.
    stopTimer();
}

void MenuBarUsbButton::setColours (const MainMenuColours& c)
{
    idleColour = c.normal;
    highlightColour = c.highlight;
    MenuBarShapeButton::setColours (c);
    // The base call sets normalColour to c.normal; this line comes after it and puts back the
    // colour of the current blink phase.
    normalColour = blinkPhase ? highlightColour : idleColour;
    repaint();
}

void MenuBarUsbButton::setConnected (bool b)
{
    // An unchanged state returns early, so repeated calls do not restart the blink from its first
    // phase.
    if (b == connected)
        return;

    connected = b;
    restartBlinkRule();
}

void MenuBarUsbButton::setDevicesAvailable (bool b)
{
    if (b == devicesAvailable)
        return;

    devicesAvailable = b;
    restartBlinkRule();
}

void MenuBarUsbButton::restartBlinkRule()
{
    stopTimer();
    // Connected shows the steady highlight; otherwise the blink starts on the idle colour and the
    // first tick lights it. jmax keeps the interval at 1 ms or more.
    blinkPhase = connected;

    if (connected)
    {
        normalColour = highlightColour;
    }
    else
    {
        normalColour = idleColour;

        if (devicesAvailable)
            startTimer (juce::jmax (1, blinkIntervalMs));
    }

    repaint();
}

void MenuBarUsbButton::timerCallback()
{
    blinkPhase = ! blinkPhase;
    normalColour = blinkPhase ? highlightColour : idleColour;
    repaint();
}

//==============================================================================
MenuBarTextButton::MenuBarTextButton()
    : font (Resources::createBoldTypeface())
{
    font.setHeight (14.0f);
}

void MenuBarTextButton::setContentHeight (float h)
{
    font.setHeight (h);
    repaint();
}

int MenuBarTextButton::getContentWidthForHeight (float h)
{
    // The font is measured at h and then set back, so measuring does not change the drawn size.
    const auto oldHeight = font.getHeight();
    font.setHeight (h);
    const auto width = (int) std::ceil (font.getStringWidthFloat (text));
    font.setHeight (oldHeight);
    return width;
}

void MenuBarTextButton::resized()
{
    repaint();
}

void MenuBarTextButton::paintButton (juce::Graphics& g, bool, bool shouldDrawButtonAsDown)
{
    g.setColour (getContentColour());

    auto f = font;

    // While pressed the text shrinks by the same fraction as the shapes.
    if (shouldDrawButtonAsDown)
        f.setHeight (font.getHeight() * (1.0f - downShrink));

    g.setFont (f);
    g.drawFittedText (text, 0, 0, getWidth(), getHeight(), juce::Justification::centred, 1, 0.0f);
}

//==============================================================================
namespace
{
using P = juce::Point<float>;

float signedArea (const juce::Path& p)
{
    // The shoelace sum over the flattened segments: its sign gives the turning direction of the
    // outline.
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

    // The list is reversed when its turning differs from sign's. The arrow head (0, 6.5), (10.5,
    // 0), (10.5, 12) sums to -68.25 + 126 + 68.25 = 126, positive, so with sign -1 it would be
    // reversed.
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

    // 24 points, one every 15 degrees.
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
    // n is half the thickness across the line: from (5, 10) to (37, 10) at 2.6, d = (32, 0) and n
    // = (0, 1.3), a rectangle from y 8.7 to 11.3.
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
juce::Path menu()
{
    // The maker's mark: a bold K in a round badge, one outline.
    juce::Path p;
    const float s = 1.0f;
    // The badge turns one way; the K added next turns the other.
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
    // The shaft is the curve stroked 5 wide with flat ends; the head is then turned like the
    // stroke's own outline, measured rather than assumed, so where they overlap they add up.
    juce::PathStrokeType (5.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt).createStrokedPath (p, centreLine);
    const float sign = signedArea (p) < 0.0f ? -1.0f : 1.0f;
    addPolygon (p, { { 0.0f, 6.5f }, { 10.5f, 0.0f }, { 10.5f, 12.0f } }, sign);
    return nonZero (p);
}

juce::Path redo()
{
    auto p = undo();
    // Mirroring about x = 0 reverses every subpath alike, so overlaps still add; the shape lies at
    // negative x until a button fits it into its bounds.
    p.applyTransform (juce::AffineTransform::scale (-1.0f, 1.0f));
    return nonZero (p);
}

juce::Path previousSnapshot()
{
    juce::Path p;
    // A wedge with its tip at (0, 5) and its base at x = 15, both sides curving.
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
    // The arrow head starts at x = 36, inside the shaft that ends at 37; both turn with s, so the
    // overlap stays filled.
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
