/*
 * Draws the clipper bar: its picture, with the part right of the value's edge dimmed by
 * maskColour, and beneath it a scale labelled 0 to 6 in six divisions, drawn by the parent.
 */
#include "ClipComponent.h"
#include "BarDrawing.h"
#include "resources/Resources.h"

using BarDrawing::drawScale;
using BarDrawing::maskColour;
using BarDrawing::unitOrZero;

// Converted once here so every paint copies opaque pixels instead of blending them.
ClipComponent::ClipScale::ClipScale() : picture (opaqueCopy (Resources::clipBar()))
{
    setSize (picture.getWidth(), picture.getHeight());
    setOpaque (true);
}

float ClipComponent::ClipScale::maskEdge() const noexcept
{
    // Beyond 0..1 the mask is empty or covers everything, as it would unlimited.
    return unitOrZero (value) * (float) getWidth();
}

void ClipComponent::ClipScale::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);

    if (picture.isValid())
        g.drawImageAt (picture, 0, 0);

    const auto w = (float) getWidth();
    const float edge = maskEdge();
    g.setColour (maskColour);
    // At a value of 1 the edge is at w and the mask has zero width; at 0 it covers the whole bar.
    g.fillRect (juce::Rectangle<float> (edge, 0.0f, w - edge, (float) getHeight()));
}

ClipComponent::ClipComponent()
{
    addAndMakeVisible (scale);
    scale.setBounds (5, 0, 156, 40);
    setOpaque (true);
}

void ClipComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    drawScale (g, (float) scale.getX(), (float) scale.getWidth(), (float) scale.getBottom(), 6, [] (int i) { return i; });
}
