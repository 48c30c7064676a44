#pragma once

#include <kr_gui/kr_gui.h>

/** The clipper bar with its 0..6 dB scale. */
class ClipComponent : public juce::Component
{
public:
    class ClipScale : public juce::Component
    {
    public:
        ClipScale();
        void paint (juce::Graphics&) override;

        /** Where the mask starts: the picture shows left of it. */
        float maskEdge() const noexcept;

        float value = 0.0f;   // fraction of the 6 dB scale
        juce::Image picture;
    };

    ClipComponent();
    void paint (juce::Graphics&) override;
    void resized() override { repaint(); }

    ClipScale scale;
};
