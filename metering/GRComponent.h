#pragma once

#include <kr_gui/kr_gui.h>

/** Two gain-reduction bars (left/right or mid/side) with their scale below. */
class GRComponent : public juce::Component
{
public:
    /** One bar: the picture, uncovered from the right edge as the reduction grows. */
    class GRScale : public juce::Component
    {
    public:
        GRScale();
        void paint (juce::Graphics&) override;

        /** Where the mask ends: the picture shows right of it. */
        float maskEdge() const noexcept;

        float value = 0.0f;   // dB, positive = more reduction
        juce::Image picture;
        bool zoom = false;   // full scale 4 dB instead of 8
    };

    GRComponent();
    void paint (juce::Graphics&) override;
    void resized() override { repaint(); }

    GRScale scale1, scale2;
    bool zoom = false;
};
