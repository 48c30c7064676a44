#pragma once

#include "editor/ExtraShapeButton.h"

/** Chooses one meter view and heads its section, which its opener shows or hides. */
class ScreenSelectorButton : public juce::TextButton,
                             private juce::Button::Listener
{
public:
    explicit ScreenSelectorButton (const juce::String& name);
    ~ScreenSelectorButton() override;

    void resized() override;

    bool isOpen() const noexcept { return openerButton.getToggleState(); }

    ExtraShapeButton openerButton;
    juce::Path openShape, closedShape;
    std::function<void()> onOpenerClick;

private:
    void buttonClicked (juce::Button*) override;
};
