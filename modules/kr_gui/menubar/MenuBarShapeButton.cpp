/*
 * Fills a path that is transformed in place to its spot in the button, so after a fit the stored
 * shape is in button coordinates. setContentHeight scales it to a height centred in the button,
 * resized re-centres it at its current size, and setShape keeps the previous displayed height. An
 * empty shape is never fitted or painted.
 */
#include "MenuBarShapeButton.h"

bool MenuBarShapeButton::isEmptyShape (const juce::Path& p)
{
    juce::Path::Iterator it (p);

    // Only drawing segments count; moveTo and closeSubPath elements alone enclose nothing.
    while (it.next())
        if (it.elementType == juce::Path::Iterator::lineTo || it.elementType == juce::Path::Iterator::quadraticTo
            || it.elementType == juce::Path::Iterator::cubicTo)
            return false;

    return true;
}

void MenuBarShapeButton::fitShapeInto (juce::Rectangle<float> area)
{
    const auto b = shape.getBounds();

    // A zero width or height on either the area or the shape leaves the shape untouched.
    if (area.getWidth() <= 0.0f || area.getHeight() <= 0.0f || b.getWidth() <= 0.0f || b.getHeight() <= 0.0f)
        return;

    shape.applyTransform (shape.getTransformToScaleToFit (area, true, juce::Justification::centred));
}

void MenuBarShapeButton::setContentHeight (float h)
{
    if (isEmptyShape (shape))
        return;

    const float w = (float) getWidth(), hb = (float) getHeight();
    // The vertical margin is reused on both sides horizontally. For example, a 30×30 button with h
    // 18 gives m 6 and the area {6, 6, 18, 18}, with proportions kept.
    const float m = (hb - h) * 0.5f;
    fitShapeInto ({ m, m, w - 2.0f * m, h });
    repaint();
}

void MenuBarShapeButton::resized()
{
    if (isEmptyShape (shape))
        return;

    const auto b = shape.getBounds();
    // Same size, moved so the shape's bounds are centred in the button.
    fitShapeInto ({ ((float) getWidth() - b.getWidth()) / 2.0f, ((float) getHeight() - b.getHeight()) / 2.0f,
                    b.getWidth(), b.getHeight() });
    repaint();
}

void MenuBarShapeButton::setShape (const juce::Path& p)
{
    const bool wasEmpty = isEmptyShape (shape);
    // The old height lets a replacement shape appear at the size of the one it replaces. A first
    // shape stays in its own coordinates until setContentHeight or resized fits it.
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

    // Width scales with height. For example, bounds of 40×20 at h 18 give 36.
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
    // dx and dy are taken off each side.
    const float dx = downShrink * b.getWidth(), dy = downShrink * b.getHeight();
    const juce::Rectangle<float> pressed (b.getX() + dx, b.getY() + dy,
                                          juce::jmax (0.0f, b.getWidth() - 2.0f * dx),
                                          juce::jmax (0.0f, b.getHeight() - 2.0f * dy));

    if (pressed.isEmpty())
        return;

    g.fillPath (shape, shape.getTransformToScaleToFit (pressed, true, juce::Justification::centred));
}
