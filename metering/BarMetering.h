#pragma once

#include <kr_gui/kr_gui.h>
#include "plugin/ParamsManager.h"
#include "BarDrawing.h"
#include "GRComponent.h"
#include "ClipComponent.h"
#include "LevelComponent.h"
#include "SourceButton.h"

/** The bar meter view: level, gain-reduction and clipper bars under the title "LIMITER". */
class BarMetering : public juce::Component,
                    public KrParamsManager::AutomatableParamListener,
                    public KrParamsManager::NonAutomatableParamListener
{
public:
    explicit BarMetering (OlvexParamsManager& params);
    ~BarMetering() override;

    void paint (juce::Graphics&) override;
    void resized() override {}

    using KrParamsManager::AutomatableParamListener::paramValueChanged;
    void paramValueChanged (int index, float value) override;
    void nonAutomatableParamValueChanged (int index, juce::var value) override;

    /** A reading as the bars take it: a 32-bit float; NaN stays NaN, huge values are held
        at a finite bound. */
    static float readingFromVar (const juce::var& value);

    OlvexParamsManager& params;
    bool msMode = false;
    bool rmsScale = false;

    GRComponent grComponent;
    ClipComponent clipComponent;
    LevelComponent levelComponent;
    SourceButton inputButton { "INPUT" };
    SourceButton outputButton { "OUTPUT" };

    /** The non-automatable values the view listens to, in registration order. */
    static const std::array<int, 14> naIndices;

private:
    void refreshFromRegistry();
    template <typename Bar>
    void setBarValue (Bar& bar, float newValue);

    KrMessageThreadHandOver handOver { [this] { refreshFromRegistry(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BarMetering)
};
