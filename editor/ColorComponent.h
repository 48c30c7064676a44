#pragma once

#include <kr_gui/kr_gui.h>
#include "plugin/ParamsManager.h"
#include "editor/Elements.h"

/** A small bar diagram of a colour stage's harmonics, whose growing bars follow its AMOUNT. */
class ColorGraphComponent : public juce::Component
{
public:
    explicit ColorGraphComponent (bool isOddStage);
    void paint (juce::Graphics&) override;

    /** The height of growing bar i (1, 3, 5 or 7) for an amount; the other bars are 10 high. */
    static int growingBarHeight (int i, float amount) noexcept;

    float amount = 0.0f;
    const bool isOdd;

    static constexpr int width = 205, height = 105;
};

/** The two colour stages, odd on the left and even on the right: drive, frequency and amount
    sliders under a bar diagram each. Edits go to the registry as begin, set and end with the
    panel as source; the amount sliders move their diagram themselves while dragging, since the
    registry does not call the panel back for its own edits. */
class ColorComponent : public juce::Component,
                       public KrParamsManager::AutomatableParamListener
{
public:
    explicit ColorComponent (OlvexParamsManager& params);
    ~ColorComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    using KrParamsManager::AutomatableParamListener::paramValueChanged;
    void paramValueChanged (int index, float value) override;

    /** The parameters the panel follows, in registration order. */
    static const std::array<int, 6> registeredIndices;

    OlvexParamsManager& params;
    DriveSlider oddDriveSlider;
    FreqSlider oddFreqSlider;
    AmountSlider oddAmountSlider;
    DriveSlider evenDriveSlider;
    FreqSlider evenFreqSlider;
    AmountSlider evenAmountSlider;
    ColorGraphComponent oddGraph { true };
    ColorGraphComponent evenGraph { false };

private:
    static void showAmount (ColorGraphComponent& graph, float amount);

    KrParamsAttachment attachment { params, *this, { registeredIndices.begin(), registeredIndices.end() } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColorComponent)
};
