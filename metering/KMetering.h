#pragma once

#include <kr_gui/kr_gui.h>
#include "plugin/ParamsManager.h"

/** The K-meter view: peak and RMS bars of both channels on a K-12, K-14 or K-20 scale, each
    with its held level as a marker and as a K value; in the mono RMS mode a large read-out
    shows the mono RMS level as a K value. */
class KMetering : public juce::Component,
                  public KrParamsManager::NonAutomatableParamListener
{
public:
    /** One bar: its window of the K-meter picture, uncovered from the left up to the reading
        (-68 dBFS empty, 0 dBFS full), then the held level's marker and K value. */
    class KMeterBar : public juce::Component
    {
    public:
        KMeterBar();
        void paint (juce::Graphics&) override;
        void resized() override { repaint(); }

        static constexpr int meterWidth = 570;     // the bar; the K value follows it
        static constexpr float floorDb = -68.0f;   // the bar's left end; its right end is 0 dBFS

        /** The reference level of a K mode in dB below full scale: 12, 14 or 20. */
        static int kOffset (int kMode) noexcept;

        /** Where a K mode's 570-pixel window starts in the picture: 1, 18 or 68. */
        static int windowStart (int kMode) noexcept;

        /** The K value of a held level as drawn: "+4.0", "-0.5", "0.0"; "-inf" for a held
            level that reads -100.0 dBFS or less (the unit reports silence as -144 dBFS); empty for one
            that is not a number. */
        static juce::String kValueText (float hold, int kMode);

        /** Where the mask starts (the bar is lit left of it), and where the marker is drawn. */
        float maskEdge() const noexcept;
        float markerX() const noexcept;

        /** True when the K value shows in red on a bar that warns: its text reads +4.0 or more. */
        static bool isWarning (float k) noexcept;

        juce::Image picture;
        float hold = -300.0f;    // dBFS
        float value = -300.0f;   // dBFS
        int kMode = 0;
        bool hideHold = false;
        bool warnRed = false;   // the RMS bars turn their K value red at +4
    };

    /** The mono RMS level as a whole K value. */
    class KMeterRmsValue : public juce::Component
    {
    public:
        KMeterRmsValue();
        void paint (juce::Graphics&) override;
        void resized() override { repaint(); }

        /** The number as drawn: "+6", "0", "-3"; empty for a value that is not a number. */
        static juce::String textFor (float kValue);

        /** The value rounded as the text shows it, halves away from zero. */
        static double rounded (float kValue) noexcept;

        /** Takes a new K value; paints again only when the number shown changes (its colour
            follows the number). */
        void setValue (float kValue);

        float value = -100.0f;   // a K value
    };

    explicit KMetering (OlvexParamsManager& params);
    ~KMetering() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void nonAutomatableParamValueChanged (int index, juce::var value) override;

    /** Hides every hold while all four held levels lie below the scale, and shows them again
        as soon as one of them is on it. */
    void updateHiddenPeaks();
    void showHolds (bool shown);

    OlvexParamsManager& params;
    KMeterBar peakLeftBar, peakRightBar, rmsLeftBar, rmsRightBar;
    KMeterRmsValue rmsValue;
    int kMode = 0;
    bool dualRms = true;
    bool holdOff = false;

    /** The non-automatable values the view listens to, in registration order. */
    static const std::array<int, 13> naIndices;

private:
    float current (int index) const;
    void setBar (KMeterBar& bar, float value, float hold);
    void setHideHold (KMeterBar& bar, bool hide);
    void setRmsValueVisible (bool visible);
    void applyReadings();
    void refreshFromRegistry();

    KrMessageThreadHandOver handOver { [this] { refreshFromRegistry(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KMetering)
};
