/*
 * Sets up a grey look-and-feel and draws the framework's buttons, tick boxes, combo boxes and
 * linear sliders flat. The constructor loads the embedded typeface once and fills the colour table
 * from the three static greys plus a darker and a lighter shade derived from them.
 * getTypefaceForFont then hands that one typeface to every font, and the draw methods read their
 * colours back from the components through findColour, so a component's own colour overrides still
 * win. Alert windows are built by the LookAndFeel_V3 base and then bound to this object, so they
 * keep this look even if the default look-and-feel changes.
 */
#include "KorrinLookAndFeel.h"
#include "resources/Resources.h"

// dark fills buttons, combo boxes, popup menus and alert windows; light is their text, outline and
// arrow colour.
const juce::Colour KorrinLookAndFeel::dark (0xff404040);
const juce::Colour KorrinLookAndFeel::light (0xffa0a0a0);
const juce::Colour KorrinLookAndFeel::focusRing (0xffe0e0e0);

KorrinLookAndFeel::KorrinLookAndFeel()
    : typeface (Resources::createRegularTypeface())
{
    // Both shades scale the HSB brightness: light's 160/255 times 1.4 gives 224/255, the same grey
    // as focusRing, and dark's 64/255 times 0.6 gives about 38/255.
    const auto darker = dark.withMultipliedBrightness (0.6f);
    const auto lighter = light.withMultipliedBrightness (1.4f);
    // Fully transparent, so labels paint neither a background nor an outline until they are
    // edited.
    const auto none = juce::Colours::transparentBlack;

    // On and off buttons share the same fill and text grey, so the toggle state shows only through
    // the brightness that drawButtonBackground and drawButtonText apply.
    setColour (juce::TextButton::buttonColourId, dark);
    setColour (juce::TextButton::buttonOnColourId, dark);
    setColour (juce::TextButton::textColourOffId, light);
    setColour (juce::TextButton::textColourOnId, light);
    setColour (juce::ToggleButton::textColourId, light);
    setColour (juce::ToggleButton::tickColourId, light);
    setColour (juce::ComboBox::backgroundColourId, dark);
    setColour (juce::ComboBox::textColourId, light);
    setColour (juce::ComboBox::outlineColourId, light);
    setColour (juce::ComboBox::buttonColourId, darker);
    setColour (juce::ComboBox::arrowColourId, light);
    setColour (juce::Label::backgroundColourId, none);
    setColour (juce::Label::textColourId, light);
    setColour (juce::Label::outlineColourId, none);
    setColour (juce::Label::backgroundWhenEditingColourId, darker);
    setColour (juce::Label::textWhenEditingColourId, lighter);
    setColour (juce::Label::outlineWhenEditingColourId, none);
    setColour (juce::TextEditor::highlightColourId, dark);
    setColour (juce::TextEditor::highlightedTextColourId, lighter);
    setColour (juce::CaretComponent::caretColourId, lighter);
    setColour (juce::PopupMenu::backgroundColourId, dark);
    setColour (juce::PopupMenu::textColourId, light);
    setColour (juce::PopupMenu::headerTextColourId, light);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, darker);
    setColour (juce::PopupMenu::highlightedTextColourId, lighter);
    setColour (juce::AlertWindow::backgroundColourId, dark);
    setColour (juce::AlertWindow::textColourId, light);
    setColour (juce::AlertWindow::outlineColourId, juce::Colours::black);
    setColour (juce::Slider::thumbColourId, light);
    setColour (juce::Slider::trackColourId, dark);

    // A new name also clears the framework's typeface cache, so fonts resolved before are
    // resolved again through this look-and-feel.
    setDefaultSansSerifTypefaceName ("Lato");
}

KorrinLookAndFeel::~KorrinLookAndFeel() = default;

juce::Typeface::Ptr KorrinLookAndFeel::getTypefaceForFont (const juce::Font&)
{
    // Every text of the window is set in the embedded regular face, bold requests included.
    return typeface;
}

void KorrinLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                              bool isMouseOverButton, bool isButtonDown)
{
    // The checks run in order, so pressing beats hovering and hovering beats the toggle state: a
    // toggled button under the mouse shows at 1.4, not 0.4. A button in none of these states is
    // dimmed to 0.8.
    float brightness = 0.8f;

    if (isButtonDown)
        brightness = 0.4f;
    else if (isMouseOverButton)
        brightness = 1.4f;
    else if (button.getToggleState())
        brightness = 0.4f;

    // The whole local bounds are filled square, with no rounding and no regard for connected
    // edges.
    g.setColour (backgroundColour.withMultipliedBrightness (brightness));
    g.fillRect (button.getLocalBounds());

    // The button that Return and space press (a box's): the window's controls never take the focus.
    if (button.hasKeyboardFocus (false))
    {
        g.setColour (focusRing);
        // The 2-pixel ring lies inside the bounds, on top of the fill just drawn.
        g.drawRect (button.getLocalBounds(), 2);
    }
}

void KorrinLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool isMouseOverButton, bool isButtonDown)
{
    const int w = button.getWidth(), h = button.getHeight();
    // The font is 80% of the button height; a 22-pixel alert button gets 17.6.
    g.setFont (juce::Font ((float) h * 0.8f));

    juce::Colour colour;

    // The toggle state is tested first, so an on button is always brightened; the pressed branch
    // is reached only by an off button that is not under the mouse. Both brightened cases use the
    // same factor of 1.4.
    if (button.getToggleState())
        colour = button.findColour (juce::TextButton::textColourOnId).withMultipliedBrightness (1.4f);
    else if (isMouseOverButton)
        colour = button.findColour (juce::TextButton::textColourOffId).withMultipliedBrightness (1.4f);
    else if (isButtonDown)
        colour = button.findColour (juce::TextButton::textColourOnId).withMultipliedBrightness (1.4f);
    else
        colour = button.findColour (juce::TextButton::textColourOffId);

    g.setColour (colour);

    // Each indent is the smaller of the font height and 2 plus half the corner size, or plus a
    // quarter on a connected side. For a 22 x 80 button: cornerSize 11, fontHeight 18, both
    // indents 2 + 5 = 7, so textWidth is 66; a connected side gets 2 + 2 = 4.
    const int cornerSize = juce::jmin (w, h) / 2;
    const int fontHeight = juce::roundToInt ((float) h * 0.8f);
    const int leftIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const int rightIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    const int textWidth = w - leftIndent - rightIndent;

    // A button too narrow for its indents draws no text at all.
    if (textWidth <= 0)
        return;

    // The vertical indent is at most 4 pixels: for h = 22, 0.3h rounds to 7 and is capped at 4,
    // leaving a 14-pixel box for up to two centred lines.
    const int yIndent = juce::jmin (4, juce::roundToInt ((float) h * 0.3f));
    g.drawFittedText (button.getButtonText(), leftIndent, yIndent, textWidth, h - yIndent * 2,
                      juce::Justification::centred, 2);
}

// Both glyphs span 3 to 17 on each axis, so scaling either to fit gives the same box size whether
// ticked or not. The ticked box is drawn as open strokes with a gap at the top-right corner, where
// the long stroke of the check leaves, and a gap in the bottom edge between 9 and 12.
juce::Path KorrinLookAndFeel::createTickBoxGlyph (bool ticked)
{
    juce::Path p;

    if (! ticked)
    {
        p.startNewSubPath (3.0f, 3.0f);
        p.lineTo (3.0f, 17.0f);
        p.lineTo (17.0f, 17.0f);
        p.lineTo (17.0f, 3.0f);
        p.closeSubPath();
        return p;
    }

    p.startNewSubPath (13.0f, 3.0f);
    p.lineTo (3.0f, 3.0f);
    p.lineTo (3.0f, 17.0f);
    p.lineTo (9.0f, 17.0f);

    p.startNewSubPath (12.0f, 17.0f);
    p.lineTo (17.0f, 17.0f);
    p.lineTo (17.0f, 7.0f);

    p.startNewSubPath (6.6f, 7.3f);
    p.lineTo (10.6f, 13.6f);
    p.lineTo (15.7f, 3.0f);
    return p;
}

void KorrinLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    // s is the height less a pixel at top and bottom; t, a tenth of s, is both the stroke width
    // and the inset. For a 20-pixel button: s = 18, t = 1.8, and the glyph fits into a 14.4-pixel
    // square at 2.8, 2.8, keeping its proportions.
    const float s = (float) button.getHeight() - 2.0f;
    const float t = 0.1f * s;

    auto glyph = createTickBoxGlyph (button.getToggleState());
    const juce::Rectangle<float> area (1.0f + t, 1.0f + t, s - 2.0f * t, s - 2.0f * t);
    glyph.applyTransform (glyph.getTransformToScaleToFit (area, true));

    g.setColour (button.findColour (juce::ToggleButton::tickColourId));
    // Mitered joins keep the box corners square, and butt caps keep the open stroke ends square.
    g.strokePath (glyph, juce::PathStrokeType (t, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    const int w = button.getWidth(), h = button.getHeight();
    g.setColour (button.findColour (juce::ToggleButton::textColourId));
    g.setFont (juce::Font (s));
    // The caption starts one button height from the left, past the square that holds the glyph, in
    // a font of height s on a single left-centred line.
    g.drawFittedText (button.getButtonText(), h, 0, w - h, h, juce::Justification::centredLeft, 1);
}

juce::AlertWindow* KorrinLookAndFeel::createAlertWindow (const juce::String& title, const juce::String& message,
                                                         const juce::String& button1, const juce::String& button2,
                                                         const juce::String& button3, juce::MessageBoxIconType iconType,
                                                         int numButtons, juce::Component* associatedComponent)
{
    // The base class builds the box; setting this object on it ties the box's buttons and text to
    // this look-and-feel. A null box is passed back as it came.
    auto* box = juce::LookAndFeel_V3::createAlertWindow (title, message, button1, button2, button3, iconType, numButtons,
                                                         associatedComponent);
    if (box != nullptr)
        box->setLookAndFeel (this);

    return box;
}

int KorrinLookAndFeel::getAlertWindowButtonHeight()
{
    // Every alert window button is 22 pixels high, whatever the font or window size.
    return 22;
}

void KorrinLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool,
                                      int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox& box)
{
    // A flat fill with a 1-pixel outline round the whole box; the pressed flag is ignored.
    g.fillAll (box.findColour (juce::ComboBox::backgroundColourId));
    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.drawRect (0, 0, width, height, 1);

    const float bx = (float) buttonX, by = (float) buttonY, bw = (float) buttonW, bh = (float) buttonH;
    juce::Path arrows;
    // Two triangles, each 40% of the button width and centred: an up arrow from 25% to 45% of the
    // button height and a down arrow from 75% up to 55%, leaving a 10% gap between them.
    arrows.addTriangle (bx + 0.5f * bw, by + 0.25f * bh, bx + 0.7f * bw, by + 0.45f * bh, bx + 0.3f * bw, by + 0.45f * bh);
    arrows.addTriangle (bx + 0.5f * bw, by + 0.75f * bh, bx + 0.7f * bw, by + 0.55f * bh, bx + 0.3f * bw, by + 0.55f * bh);

    // A disabled box keeps its arrows at 30% of their alpha.
    g.setColour (box.findColour (juce::ComboBox::arrowColourId).withMultipliedAlpha (box.isEnabled() ? 1.0f : 0.3f));
    g.fillPath (arrows);
}

void KorrinLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                          juce::Slider& slider)
{
    // The whole slider area is filled first for every style.
    g.fillAll (slider.findColour (juce::Slider::backgroundColourId));

    // Other linear styles hand over to the two methods below; the background is drawn first so the
    // thumb lies on top of the track.
    if (style != juce::Slider::LinearBar && style != juce::Slider::LinearBarVertical)
    {
        drawLinearSliderBackground (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        drawLinearSliderThumb (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    // A horizontal bar runs from the left edge x to the thumb position.
    const bool horizontal = style == juce::Slider::LinearBar;

    // Rectangle<float> would drop a negative size; the bar flips to the other side instead.
    auto bar = horizontal ? juce::Rectangle<float>::leftTopRightBottom (juce::jmin ((float) x, sliderPos), (float) y,
                                                                        juce::jmax ((float) x, sliderPos), (float) (y + height))
                          : juce::Rectangle<float>::leftTopRightBottom ((float) x, juce::jmin (sliderPos, (float) height + 1.0f),
                                                                        (float) (x + width), juce::jmax (sliderPos, (float) height + 1.0f));

    // The bar uses the thumb colour at 80% alpha, with half its saturation when the slider is
    // disabled.
    const auto c = slider.findColour (juce::Slider::thumbColourId)
                       .withMultipliedSaturation (slider.isEnabled() ? 1.0f : 0.5f)
                       .withMultipliedAlpha (0.8f);

    // The gradient runs top to bottom over the component height, slightly brighter above and
    // darker below.
    g.setGradientFill (juce::ColourGradient (c.brighter (0.08f), 0.0f, 0.0f, c.darker (0.08f), 0.0f, (float) height, false));
    g.fillRect (bar);

    // A 1-pixel line in a darker shade marks the value at the thumb position.
    g.setColour (c.darker (0.2f));
    g.fillRect (horizontal ? juce::Rectangle<float> (sliderPos, (float) y, 1.0f, (float) height)
                           : juce::Rectangle<float> ((float) x, sliderPos, (float) width, 1.0f));
}

void KorrinLookAndFeel::drawLinearSliderBackground (juce::Graphics& g, int x, int y, int width, int height, float,
                                                    float, float, juce::Slider::SliderStyle, juce::Slider& slider)
{
    // The track is r thick and reaches r/2 beyond each end of the slider range. For a 200 x 20
    // horizontal slider: r = 10 + 2.5 = 12.5, so the track starts at x - 6.25, is width + 12.5
    // long and is centred on the middle of the height, with 5-pixel corners.
    const float r = (float) juce::jmin (slider.getWidth() / 2, slider.getHeight() / 2) + 2.5f;

    juce::Path track;

    if (slider.isHorizontal())
        track.addRoundedRectangle ((float) x - r / 2.0f, (float) y + (float) height / 2.0f - r / 2.0f, (float) width + r, r, 5.0f);
    else
        track.addRoundedRectangle ((float) x + (float) width / 2.0f - r / 2.0f, (float) y - r / 2.0f, r, (float) height + r, 5.0f);

    g.setColour (slider.findColour (juce::Slider::trackColourId));
    g.fillPath (track);
    g.setColour (slider.findColour (juce::Slider::thumbColourId));
    // A 0.8-pixel outline in the thumb colour is stroked over the filled track.
    g.strokePath (track, juce::PathStrokeType (0.8f));
}

void KorrinLookAndFeel::drawLinearSliderThumb (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                               float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                               juce::Slider& slider)
{
    // The thumb radius is half the slider's smaller side less 4.5; a 20-pixel-high slider gets
    // 5.5, a circle 11 pixels across.
    const float r = (float) juce::jmin (slider.getWidth() / 2, slider.getHeight() / 2) - 4.5f;
    const auto thumb = slider.findColour (juce::Slider::thumbColourId);

    if (style == juce::Slider::LinearHorizontal || style == juce::Slider::LinearVertical)
    {
        const bool vertical = style == juce::Slider::LinearVertical;
        const float cx = vertical ? (float) x + (float) width * 0.5f : sliderPos;
        const float cy = vertical ? sliderPos : (float) y + (float) height * 0.5f;

        g.setColour (thumb);
        g.fillEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r);
        return;
    }

    // Any style that is neither a plain linear style nor a two- or three-value style gets no
    // thumb.
    const bool twoOrThree = style == juce::Slider::TwoValueHorizontal || style == juce::Slider::TwoValueVertical
        || style == juce::Slider::ThreeValueHorizontal || style == juce::Slider::ThreeValueVertical;

    if (! twoOrThree)
        return;

    const bool enabled = slider.isEnabled();
    // Keyboard focus on an enabled slider raises the saturation by 1.3, otherwise it is lowered to
    // 0.9. Pressing shifts the colour further from its contrast than hovering does (0.2 against
    // 0.1), and a disabled slider keeps a thinner 0.3 outline.
    auto knob = thumb.withMultipliedSaturation (slider.hasKeyboardFocus (false) && enabled ? 1.3f : 0.9f);

    if (enabled && slider.isMouseButtonDown())
        knob = knob.contrasting (0.2f);
    else if (enabled && slider.isMouseOverOrDragging())
        knob = knob.contrasting (0.1f);

    const float outline = enabled ? 0.8f : 0.3f;
    const float fx = (float) x, fy = (float) y, fw = (float) width, fh = (float) height;

    // Only the three-value styles draw a sphere at the current value; both kinds then draw one
    // pointer at the minimum and one at the maximum.
    if (style == juce::Slider::ThreeValueVertical)
        drawGlassSphere (g, fx + fw / 2.0f - r, sliderPos - r, 2.0f * r, knob, outline);
    else if (style == juce::Slider::ThreeValueHorizontal)
        drawGlassSphere (g, sliderPos - r, fy + fh / 2.0f - r, 2.0f * r, knob, outline);

    if (style == juce::Slider::TwoValueVertical || style == juce::Slider::ThreeValueVertical)
    {
        // On vertical styles the minimum pointer sits left of the centre line and the maximum
        // pointer right of it, kept inside the left and right edges by jmax and jmin.
        drawGlassPointer (g, juce::jmax (0.0f, fx + fw / 2.0f - 2.0f * r), minSliderPos - r, 2.0f * r, knob, outline, 1);
        drawGlassPointer (g, juce::jmin (fx + fw - 2.0f * r, fx + fw / 2.0f), maxSliderPos - juce::jmin (r, 0.4f * fw),
                          2.0f * r, knob, outline, 3);
    }
    else
    {
        // On horizontal styles the minimum pointer sits above the centre line and the maximum
        // pointer below it, kept inside the top and bottom edges.
        drawGlassPointer (g, minSliderPos - juce::jmin (r, 0.4f * fh), juce::jmax (0.0f, fy + fh / 2.0f - 2.0f * r),
                          2.0f * r, knob, outline, 2);
        drawGlassPointer (g, maxSliderPos - r, juce::jmin (fy + fh - 2.0f * r, fy + fh / 2.0f), 2.0f * r, knob, outline, 4);
    }
}
