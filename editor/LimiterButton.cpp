/*
 * Draws a toggle button that clicking turns on and off. resized works out the layout once per
 * size: caption font height, a caption area over the top half, a state area over the bottom half,
 * and a centred position for the picture. paint and paintFaceAndCaption then draw from these
 * cached values only.
 */
#include "LimiterButton.h"
#include "resources/Resources.h"

LimiterButton::LimiterButton (const juce::String& captionToUse)
    : caption (captionToUse), picture (Resources::buttonFace())
{
    // Marking the button opaque is sound only because paintFaceAndCaption fills every pixel black
    // first.
    setClickingTogglesState (true);
    setOpaque (true);
}

LimiterButton::~LimiterButton() = default;

void LimiterButton::resized()
{
    const int w = getWidth(), h = getHeight();
    // For a 60-pixel-high button the caption font is 20 and each half is 30 pixels.
    captionFontHeight = (float) (h / 3);

    const int half = (int) (0.5f * (float) h);
    captionArea = { 0, 0, w, half };
    stateArea = { 0, half, w, half };

    // A picture that failed to load counts as zero-sized here and is skipped when painting.
    const int pw = picture.isValid() ? picture.getWidth() : 0;
    const int ph = picture.isValid() ? picture.getHeight() : 0;
    picturePosition = { (w - pw) / 2, (h - ph) / 2 };
    repaint();
}

void LimiterButton::paintFaceAndCaption (juce::Graphics& g, juce::Rectangle<int> captionBox, juce::Justification justification)
{
    g.fillAll (juce::Colours::black);

    if (picture.isValid())
        g.drawImageAt (picture, picturePosition.x, picturePosition.y);

    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (captionFontHeight));
    g.drawText (caption, captionBox, justification, true);
}

void LimiterButton::paint (juce::Graphics& g)
{
    paintFaceAndCaption (g, captionArea, juce::Justification::centredBottom);

    const bool on = getToggleState();
    // The state text uses the caption font height, since the font set in paintFaceAndCaption stays
    // on the Graphics. ON is red and OFF is grey.
    g.setColour (on ? juce::Colour (0xffff0000) : juce::Colour (0xff808080));
    g.drawText (on ? "ON" : "OFF", stateArea, juce::Justification::centredTop, true);
}
