/*
 * Shows the limiter's six value sliders in a bordered row split by dividers, each bound by the
 * attachment to its parameter index. paramValueChanged takes each parameter value and, while the
 * attachment allows it, writes it to its slider without notification. The three switch parameters
 * set no values: they colour the width and release sliders or choose whether the attack or the
 * clipping slider fills the shared second slot.
 */
#include "LimiterComponent.h"

using namespace ParamData;

// Nine indices: six with their own slider and three switches that only change how the sliders look
// or which of them shows.
const std::array<int, 9> LimiterComponent::registeredIndices { inputLevel, attack, veltrix, width, release,
                                                               outputLevel, clippingEngage, msProcessing, iRelease };

LimiterComponent::LimiterComponent (OlvexParamsManager& p) : params (p)
{
    for (auto* slider : std::initializer_list<juce::Component*> { &inputSlider, &attackSlider, &clippingSlider,
                                                                  &widthSlider, &releaseSlider, &outputSlider })
        addAndMakeVisible (slider);

    attachment.attach();

    attachment.attachSlider (inputSlider, inputLevel);
    attachment.attachSlider (attackSlider, attack);
    attachment.attachSlider (clippingSlider, veltrix);
    attachment.attachSlider (widthSlider, width);
    attachment.attachSlider (releaseSlider, release);
    attachment.attachSlider (outputSlider, outputLevel);
}

LimiterComponent::~LimiterComponent() = default;

void LimiterComponent::paramValueChanged (int index, float value)
{
    // Values that arrive while the attachment forbids it leave the components untouched.
    if (! attachment.mayTouchComponents())
        return;

    // NaN shows as 0; anything else is clamped by the slider's own range.
    switch (index)
    {
        case inputLevel: inputSlider.setValue (kr::clampUnit (value), juce::dontSendNotification); break;
        case outputLevel: outputSlider.setValue (kr::clampUnit (value), juce::dontSendNotification); break;
        case attack: attackSlider.setValue (kr::clampUnit (value), juce::dontSendNotification); break;
        case release: releaseSlider.setValue (kr::clampUnit (value), juce::dontSendNotification); break;
        case veltrix: clippingSlider.setValue (kr::clampUnit (value), juce::dontSendNotification); break;
        case width: widthSlider.setValue (kr::clampUnit (value), juce::dontSendNotification); break;

        case iRelease:
            // A switch is on above 0.5; written so that NaN reads as off, like everywhere else.
            releaseSlider.isActive = ! (value > 0.5f);
            releaseSlider.repaint();
            break;

        case clippingEngage:
            // Written as a negated comparison, like the test for clippingEngage, so NaN shows the
            // attack slider and hides clipping; exactly one of the two is visible.
            attackSlider.setVisible (! (value > 0.5f));
            clippingSlider.setVisible (value > 0.5f);
            break;

        case msProcessing:
            // NaN fails the comparison, so the width slider then shows as inactive.
            widthSlider.isActive = value > 0.5f;
            widthSlider.repaint();
            break;

        default:
            break;
    }
}

void LimiterComponent::resized()
{
    // Slots are 128 pixels wide, 130 apart, inside a 1-pixel frame; the attack and clipping
    // sliders share the second slot.
    inputSlider.setBounds (1, 1, 128, 98);
    attackSlider.setBounds (131, 1, 128, 98);
    clippingSlider.setBounds (131, 1, 128, 98);
    widthSlider.setBounds (261, 1, 128, 98);
    releaseSlider.setBounds (391, 1, 128, 98);
    outputSlider.setBounds (521, 1, 128, 98);
}

void LimiterComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    g.setColour (MouseOverSlider::grey);
    // A 1-pixel grey frame is drawn round the whole component.
    g.drawRect (getLocalBounds(), 1);

    // For a 650-pixel width s is 130, so the dividers fall at 130, 260, 390 and 520, each in the
    // 2-pixel gap between two slots.
    const int s = getWidth() / 5;

    for (int k = 1; k <= 4; ++k)
        g.fillRect (k * s, 0, 1, getHeight());
}
