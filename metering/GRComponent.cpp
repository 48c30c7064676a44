/*
 * Paints two gain-reduction bars and the scale under the second. Each bar draws its picture over
 * black, then covers it from the left with the mask colour up to maskEdge(), so more of the
 * picture shows from the right as the reduction grows. The owner sets each bar's value and zoom
 * and the component's zoom, which picks 8 or 4 scale divisions.
 */
#include "GRComponent.h"
#include "BarDrawing.h"
#include "resources/Resources.h"

using BarDrawing::drawScale;
using BarDrawing::maskColour;

GRComponent::GRScale::GRScale() : picture (opaqueCopy (Resources::grBar()))
{
    setSize (picture.getWidth(), picture.getHeight() + 2);
    setOpaque (true);
}

float GRComponent::GRScale::maskEdge() const noexcept
{
    // NaN shows no reduction; anything below 0 covers the whole bar.
    float reduction = std::isnan (value) ? 0.0f : value;

    // Worked: 2 dB gives an edge at 0.75 of the width, or 0.5 when zoomed, where it counts as 4
    // dB; 8 dB or more uncovers the whole picture.
    if (zoom)
        reduction *= 2.0f;

    reduction = juce::jlimit (-1.0f, 8.0f, reduction);
    return (1.0f - reduction / 8.0f) * (float) getWidth();
}

void GRComponent::GRScale::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);

    if (picture.isValid())
        g.drawImageAt (picture, 0, 0);

    g.setColour (maskColour);
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, maskEdge(), (float) getHeight()));
}

GRComponent::GRComponent()
{
    addAndMakeVisible (scale1);
    addAndMakeVisible (scale2);
    scale1.setBounds (5, 0, 376, 20);
    scale2.setBounds (5, 20, 376, 20);
    setOpaque (true);
}

void GRComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    const int divisions = zoom ? 4 : 8;
    drawScale (g, (float) scale2.getX(), (float) scale2.getWidth(), (float) scale2.getBottom(), divisions,
               [divisions] (int i) { return divisions - i; });
}
