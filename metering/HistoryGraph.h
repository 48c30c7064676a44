#pragma once

#include <kr_gui/kr_gui.h>
#include "plugin/ParamsManager.h"
#include "ColumnPlotter.h"

/** The plot of the history view: the left channel's level (line and filled area), its gain
    reduction and the clipper reading over the last `length` meter frames, newest at the right.

    Rebuilt from the registry's meter histories when its broadcaster (the view) says that a new
    meter frame arrived. Rebuilt and painted on the message thread only, by the framework's
    software renderer: the two never overlap, so nothing needs a lock. */
class HistoryGraph : public juce::Component,
                     public juce::ChangeListener
{
public:
    explicit HistoryGraph (OlvexParamsManager& params);
    ~HistoryGraph() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    /** Copies the newest values out of the histories and rebuilds the four paths. When the
        values, the length and the level type are those the paths were last built from and no
        setting changed since, the paths would come out the same: they are kept and nothing is
        repainted (a unit that sends silence costs no painting). */
    void rebuild();

    /** A display setting changed: the next rebuild builds the paths and repaints. */
    void settingChanged() noexcept { upToDate = false; }

    /** A stored length as the graph applies it: 2 to the arrays' capacity. */
    static int lengthInRange (int requested) noexcept;

    /** The point-space to pixel mappings of the three kinds of curve. */
    juce::AffineTransform levelTransform() const noexcept;
    juce::AffineTransform reductionTransform() const noexcept;
    juce::AffineTransform clipTransform() const noexcept;

    static constexpr int capacity = 500;
    static constexpr float plotWidth = 590.0f;   // the plot's width in the window's layout

    OlvexParamsManager& params;
    std::array<float, (size_t) capacity> reductionHistory {};
    std::array<float, (size_t) capacity> levelHistory {};
    std::array<float, (size_t) capacity> clipHistory {};
    juce::Path levelPath, levelFillPath, reductionPath, clipPath;
    int length = 150;
    int pendingLength = 0;
    float xScale = 0.0f, levelYScale = 0.0f, reductionYScale = 0.0f, clipYScale = 0.0f;
    int yOffset = 0;
    bool showReduction = true, showClip = true, showLevel = true, showLevelFill = true;
    int levelType = 0;

    /** How many rebuilds ran: for checks that frames are coalesced. */
    int rebuildCount = 0;

    /** How many rebuilds built the paths anew and repainted. */
    int redrawCount = 0;

    /** How many paints ran: for checks that the window shows the graph. */
    int paintCount = 0;

private:
    void updateScales() noexcept;

    ColumnPlotter plotter;

    // What the next rebuild copies out of the histories, compared with what the paths show.
    std::array<float, (size_t) capacity> newReduction {}, newLevel {}, newClip {};
    int builtLength = 0, builtLevelType = 0;
    bool upToDate = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HistoryGraph)
};

/** The history view: the frame with its title around the graph. Listens to the graph's
    settings and to the meter frame number, and tells the graph to rebuild (once per message,
    however many frames came) when a new frame arrived or a setting changed. While the view is
    hidden it tells nothing, and rebuilds the graph when it is shown again. */
class HistoryGraphMetering : public juce::Component,
                             public juce::ChangeBroadcaster,
                             public KrParamsManager::NonAutomatableParamListener
{
public:
    explicit HistoryGraphMetering (OlvexParamsManager& params);
    ~HistoryGraphMetering() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void visibilityChanged() override;
    void nonAutomatableParamValueChanged (int index, juce::var value) override;

    OlvexParamsManager& params;
    HistoryGraph graph;
    int lastFrameNo = -1;

    /** The settings the view listens to, in registration order (the frame number follows). */
    static const std::array<int, 6> settingIndices;

private:
    void refreshFromRegistry();

    KrMessageThreadHandOver handOver { [this] { refreshFromRegistry(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HistoryGraphMetering)
};
