#pragma once

#include <kr_gui/kr_gui.h>
#include "plugin/ParamsManager.h"

/** True for a held level whose one-decimal text would read -100.0 or less: such read-outs show
    "-inf". The unit reports silence as -144 dBFS, and numbers that long do not fit the boxes. */
bool readsAsSilence (float dB) noexcept;

/** Draws a one-line read-out into its box. A text wider than the box is drawn narrower, down
    to half its width, rather than cut off with an ellipsis. */
void drawReadOutText (juce::Graphics&, const juce::String& text, juce::Rectangle<float> box, juce::Justification);

/** Repaints the columns of a bar between two x positions (a mask's edge before and after a
    reading, or a marker's old and new place), with a margin for anti-aliasing and the
    marker's width; the whole bar when either position is not a number. A new reading thus
    costs the pixels that change, not the whole bar. */
void repaintColumns (juce::Component& bar, float x0, float x1, float margin = 2.0f);

/** The picture as an RGB image when none of its pixels is translucent, else the picture itself.
    Drawn into the window's ARGB image, an RGB picture is copied rather than blended: the same
    pixels for a fraction of the work, which every meter frame pays. */
juce::Image opaqueCopy (const juce::Image& picture);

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

/** "INPUT" / "OUTPUT": chooses where the unit measures the levels. */
class SourceButton : public LeftButtonControl<juce::TextButton>
{
public:
    explicit SourceButton (const juce::String& text) : LeftButtonControl<juce::TextButton> (text) {}
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};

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
