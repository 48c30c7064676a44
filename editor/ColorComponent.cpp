/*
 * Draws the colour panel: two bar diagrams and six rotary sliders that mirror six registry
 * parameters. Slider edits reach the registry through the attachment. Values coming back from the
 * registry arrive in paramValueChanged, which sets the matching slider without notification and,
 * for an amount, hands the raw value to its diagram through showAmount. Each diagram reads its
 * amount once per paint and turns it into bar heights with growingBarHeight.
 */
#include "ColorComponent.h"

using namespace ParamData;

ColorGraphComponent::ColorGraphComponent (bool isOddStage) : isOdd (isOddStage)
{
    setSize (width, height);
    // Opaque is right because paint starts with a black fill of the whole area.
    setOpaque (true);
}

int ColorGraphComponent::growingBarHeight (int i, float amount) noexcept
{
    // The product is taken in single precision and truncated: 0.05 already gives k = 1.
    const int k = kr::truncToIntClamped (amount * 20.0f, 0, 20);
    // Bars 1, 3, 5 and 7 grow as factor × (k + 1), with factors 5, 4, 3 and 2. For example, amount
    // 0.5 gives k = 10, so bar 1 is 55 high and bar 7 is 22. At amount 0 they are 5, 4, 3 and 2
    // high.
    const int factor = i == 1 ? 5 : i == 3 ? 4
        : i == 5                           ? 3
        : i == 7                           ? 2
                                           : 0;
    return factor == 0 ? 10 : factor * (k + 1);
}

void ColorGraphComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    // Read once so that every bar of this paint uses the same amount.
    const float a = amount;

    g.setColour (juce::Colours::white);
    g.drawLine (2.0f, 101.0f, 2.0f, 1.0f, 2.0f);
    g.drawLine (2.0f, 101.0f, 202.0f, 101.0f, 2.0f);

    // Only the odd diagram has this short line at x 22, and its bars start 20 further right.
    if (isOdd)
        g.drawLine (22.0f, 101.0f, 22.0f, 91.0f, 2.0f);

    const float x0 = isOdd ? 22.0f : 2.0f;

    // Eight bars 20 apart: from x 42 to 182 in the odd diagram, and from 22 to 162 in the even
    // one.
    for (int i = 1; i <= 8; ++i)
    {
        const float x = x0 + 20.0f * (float) i;
        g.drawLine (x, 101.0f, x, 101.0f - (float) growingBarHeight (i, a), 2.0f);
    }
}

//==============================================================================
const std::array<int, 6> ColorComponent::registeredIndices { oddDrive, oddFrequency, oddAmount,
                                                             evenDrive, evenFrequency, evenAmount };

ColorComponent::ColorComponent (OlvexParamsManager& p) : params (p)
{
    for (auto* child : std::initializer_list<juce::Component*> { &oddGraph, &evenGraph, &oddDriveSlider, &oddFreqSlider,
                                                                 &oddAmountSlider, &evenDriveSlider, &evenFreqSlider,
                                                                 &evenAmountSlider })
        addAndMakeVisible (child);

    attachment.attach();

    // The registry does not call the panel back for its own edits: an amount slider moves its
    // diagram itself.
    attachment.attachSlider (oddDriveSlider, oddDrive);
    attachment.attachSlider (oddFreqSlider, oddFrequency);
    attachment.attachSlider (oddAmountSlider, oddAmount, [this] { showAmount (oddGraph, (float) oddAmountSlider.getValue()); });
    attachment.attachSlider (evenDriveSlider, evenDrive);
    attachment.attachSlider (evenFreqSlider, evenFrequency);
    attachment.attachSlider (evenAmountSlider, evenAmount, [this] { showAmount (evenGraph, (float) evenAmountSlider.getValue()); });
}

ColorComponent::~ColorComponent() = default;

void ColorComponent::showAmount (ColorGraphComponent& graph, float amount)
{
    // Repainted only when the bars can have changed.
    if (graph.amount != amount)
    {
        graph.amount = amount;
        graph.repaint();
    }
}

void ColorComponent::paramValueChanged (int index, float value)
{
    // Nothing is touched when the attachment says the components may not be changed now.
    if (! attachment.mayTouchComponents())
        return;

    // NaN shows as 0; anything else is clamped by the slider's own range. The diagram takes
    // the parameter's value itself, not the slider's clamped one.
    const double shown = kr::clampUnit (value);

    switch (index)
    {
        // Set without notification, so slider listeners do not hear a value that came from the
        // registry.
        case oddDrive: oddDriveSlider.setValue (shown, juce::dontSendNotification); break;
        case oddFrequency: oddFreqSlider.setValue (shown, juce::dontSendNotification); break;
        case evenDrive: evenDriveSlider.setValue (shown, juce::dontSendNotification); break;
        case evenFrequency: evenFreqSlider.setValue (shown, juce::dontSendNotification); break;

        case oddAmount:
            oddAmountSlider.setValue (shown, juce::dontSendNotification);
            // The diagram gets the unclamped value; growingBarHeight clamps k to 0..20, so 1.3
            // draws like 1.0.
            showAmount (oddGraph, value);
            break;

        case evenAmount:
            evenAmountSlider.setValue (shown, juce::dontSendNotification);
            showAmount (evenGraph, value);
            break;

        // Indices other than the six followed are ignored.
        default:
            break;
    }
}

void ColorComponent::resized()
{
    // Fixed layout: the sliders are 106 wide at a 108 pitch, three per half, and the right half
    // starts at x 326, past the middle divider.
    oddGraph.setTopLeftPosition (61, 32);
    evenGraph.setTopLeftPosition (386, 32);

    oddDriveSlider.setBounds (1, 169, 106, 80);
    oddFreqSlider.setBounds (109, 169, 106, 80);
    oddAmountSlider.setBounds (217, 169, 106, 80);
    evenDriveSlider.setBounds (326, 169, 106, 80);
    evenFreqSlider.setBounds (434, 169, 106, 80);
    evenAmountSlider.setBounds (542, 169, 106, 80);
}

void ColorComponent::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();

    g.fillAll (juce::Colours::black);
    g.setColour (MouseOverSlider::grey);
    g.drawRect (getLocalBounds(), 1);

    // A full-height middle divider, and a line across at y 168 just above the sliders.
    g.fillRect (w / 2, 0, 1, h);
    g.fillRect (0, 168, w, 1);

    // With a width of 650, s is 108, so the dividers fall at 108, 216, 432 and 540, between
    // sliders. k = 3 is left out because the middle divider already stands there. jmax keeps the
    // height at zero or more when the panel is shorter than 168.
    const int s = w / 6;

    for (int k : { 1, 2, 4, 5 })
        g.fillRect (k * s, 168, 1, juce::jmax (0, h - 168));

    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (20.0f));
    // Each title is centred over its own 325 wide half.
    g.drawText ("ODD COLOR", juce::Rectangle<int> (0, 0, 325, 30), juce::Justification::centred, true);
    g.drawText ("EVEN COLOR", juce::Rectangle<int> (325, 0, 325, 30), juce::Justification::centred, true);
}
