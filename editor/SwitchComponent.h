#pragma once

#include <kr_gui/kr_gui.h>
#include "plugin/PluginInstance.h"
#include "editor/LimiterButton.h"
#include "editor/ResetButton.h"

/** The column of switches at the window's right edge: ENGAGE, CLIPPER, M/S, IREL, ODD and EVEN,
    and RESET, which after a confirmation asks the plug-in to load its default settings.

    A click toggles the button first and then sends begin, set (1.0 or 0.0) and end with the
    column as source; changes from elsewhere set the buttons without a click. */
class SwitchComponent : public juce::Component,
                        public KrParamsManager::AutomatableParamListener
{
public:
    SwitchComponent (OlvexParamsManager& params, OlvexPluginInstance& pluginInstance);
    ~SwitchComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    using KrParamsManager::AutomatableParamListener::paramValueChanged;
    void paramValueChanged (int index, float value) override;

    /** The confirmation box of RESET while it is open, else null. */
    juce::Component* getConfirmationBox() const noexcept { return confirmationBox.getComponent(); }

    /** The parameters the column follows, in registration order. */
    static const std::array<int, 6> registeredIndices;

    static constexpr const char* resetTitle = "Limiter will load default settings";
    static constexpr const char* resetMessage = "Do you want to proceed?";

    OlvexParamsManager& params;
    OlvexPluginInstance& pluginInstance;
    LimiterButton engageButton { "ENGAGE" };
    LimiterButton iReleaseButton { "IREL" };
    LimiterButton clipperButton { "CLIPPER" };
    LimiterButton msButton { "M/S" };
    LimiterButton oddButton { "ODD" };
    LimiterButton evenButton { "EVEN" };
    ResetButton resetButton;

private:
    LimiterButton* buttonFor (int index) noexcept;
    void askForReset();
    void resetAnswered (int result);

    juce::Component::SafePointer<juce::Component> confirmationBox;
    KrParamsAttachment attachment { params, *this, { registeredIndices.begin(), registeredIndices.end() } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SwitchComponent)
};
