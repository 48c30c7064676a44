#pragma once

#include <kr_gui/kr_gui.h>

/** One row of the settings panel: a caption on the left half, one or two controls on the right.
    A user's change goes out through onValueChange; setNewValue shows a registry value without
    calling it. */
class SettingComponent : public juce::Component
{
public:
    SettingComponent (const juce::String& label, int paramIndex);

    void paint (juce::Graphics&) override;
    void resized() override;

    virtual void setNewValue (juce::var value) = 0;

    juce::String label;
    int paramIndex;
    float labelProportion = 0.5f;
    juce::OwnedArray<juce::Component> controls;
    std::function<void (int, juce::var)> onValueChange;

    /** The grey of the panel's texts. */
    static const juce::Colour textColour;

protected:
    void send (juce::var value);

    /** Keys belong to the host: no control of the panel keeps the focus for Return or space. */
    static void takesNoKeyboardFocus (juce::Component&);
};
