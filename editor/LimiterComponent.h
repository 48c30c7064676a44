#pragma once

#include <kr_gui/kr_gui.h>
#include "plugin/ParamsManager.h"
#include "editor/Elements.h"

/** The row of five value columns under the meters: input, attack or VELTRIX (chosen by
    CLIPPING ENGAGE), width (lit by MS PROCESSING), release (greyed by I-RELEASE) and output.

    A user edit goes to the registry as begin, set and end with the panel as source; values from
    the registry are set without notification, so they never echo back as edits. */
class LimiterComponent : public juce::Component,
                         public KrParamsManager::AutomatableParamListener
{
public:
    explicit LimiterComponent (OlvexParamsManager& params);
    ~LimiterComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    using KrParamsManager::AutomatableParamListener::paramValueChanged;
    void paramValueChanged (int index, float value) override;

    /** The parameters the panel follows, in registration order. */
    static const std::array<int, 9> registeredIndices;

    OlvexParamsManager& params;
    InputSlider inputSlider;
    AttackSlider attackSlider;
    ClippingSlider clippingSlider;
    WidthSlider widthSlider;
    ReleaseSlider releaseSlider;
    OutputSlider outputSlider;

private:
    KrParamsAttachment attachment { params, *this, { registeredIndices.begin(), registeredIndices.end() } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LimiterComponent)
};
