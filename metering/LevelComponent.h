#pragma once

#include <kr_gui/kr_gui.h>

/** The two level bars with held-level markers, their read-outs and the level scale. */
class LevelComponent : public juce::Component
{
public:
    class LevelScale : public juce::Component
    {
    public:
        LevelScale();
        void paint (juce::Graphics&) override;

        /** Where the mask starts, and where the hold marker is drawn. */
        float maskEdge() const noexcept;
        float markerX() const noexcept;

        float value = 0.0f;   // dBFS
        float hold = 0.0f;    // fraction of the bar's width
        bool showHold = false;
        bool rmsScale = false;
        juce::Image picture;
    };

    class LevelText : public juce::Component
    {
    public:
        LevelText();
        void paint (juce::Graphics&) override;

        /** The read-out as it is drawn: "0.0", "+1.5", "-12.3", and "-inf" at or below -100 dBFS. */
        static juce::String textFor (float heldLevel);

        /** Takes a new held level; paints again only when the text or its colour changes. */
        void setValue (float heldLevel);

        float value = -36.0f;   // held level, dBFS
        bool show = false;
    };

    LevelComponent();
    void paint (juce::Graphics&) override;
    void resized() override { repaint(); }

    /** Applies a held level: channel 4 is the right channel, any other the left. */
    void setValue (int channel, float heldLevel);

    LevelScale scale1, scale2;
    LevelText text1, text2;
    bool rmsScale = false;
};
