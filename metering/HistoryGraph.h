#pragma once

#include <kr_gui/kr_gui.h>
#include <juce_opengl/juce_opengl.h>
#include <atomic>
#include "plugin/ParamsManager.h"

/** Keeps an attached OpenGL context from hiding what is drawn over its component.

    An attached context draws into a native child window of its own, which lies above every
    ordinary component of the window: a panel or any other component placed over the graph
    would be painted underneath it. While some visible component of the same window overlaps
    the graph from above (a later sibling of the graph or of one of its parents), the context
    is detached and the graph is painted like any other component; once nothing covers it the
    context is attached again. Pop-up menus and dialogs are windows of their own and lie above
    the context's window anyway.

    Watches the graph's parents for children that come and go, and the components above the
    graph for moves and visibility changes. Message thread only. */
class OpenGLCoverWatch : private juce::ComponentListener
{
public:
    OpenGLCoverWatch (juce::OpenGLContext& context, juce::Component& target);
    ~OpenGLCoverWatch() override;

    /** Checks again now; the watch does this itself on every change it sees. */
    void update();

    /** True while some component lies over the target. */
    bool isCovered() const noexcept  { return covered; }

    /** Stops attaching: the owner is going away. Detaches the context. */
    void stop();

private:
    void componentMovedOrResized (juce::Component&, bool, bool) override   { update(); }
    void componentVisibilityChanged (juce::Component&) override             { update(); }
    void componentChildrenChanged (juce::Component&) override               { update(); }
    void componentParentHierarchyChanged (juce::Component&) override        { update(); }
    void componentBeingDeleted (juce::Component&) override;

    void watch (juce::Component&);
    void unwatchAll();
    bool findCover();

    juce::OpenGLContext& context;
    juce::Component& target;
    juce::Array<juce::Component::SafePointer<juce::Component>> watched;
    juce::Component* beingDeleted = nullptr;
    bool covered = false;
    bool stopped = false;
    bool updating = false;
};

/** The plot of the history view: the left channel's level (line and filled area), its gain
    reduction and the clipper reading over the last `length` meter frames, newest at the right.

    Rebuilt from the registry's meter histories when its broadcaster (the view) says that a new
    meter frame arrived; painted through an attached OpenGL context on the context's render
    thread, which holds the message-manager lock while it paints, so a paint never overlaps a
    rebuild. The drawing is the ordinary 2D drawing and looks the same without the context. */
class HistoryGraph : public juce::Component,
                     public juce::ChangeListener
{
public:
    explicit HistoryGraph (OlvexParamsManager& params);
    ~HistoryGraph() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    /** Copies the newest values out of the histories and rebuilds the four paths. */
    void rebuild();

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

    /** How many paints the OpenGL context's render thread made: for checks that it renders. */
    std::atomic<int> renderThreadPaints { 0 };

    juce::OpenGLContext openGLContext;
    OpenGLCoverWatch coverWatch { openGLContext, *this };

private:
    void updateScales() noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HistoryGraph)
};

/** The history view: the frame with its title around the graph. Listens to the graph's
    settings and to the meter frame number, and tells the graph to rebuild (once per message,
    however many frames came) when a new frame arrived or a setting changed. */
class HistoryGraphMetering : public juce::Component,
                             public juce::ChangeBroadcaster,
                             public KrParamsManager::NonAutomatableParamListener
{
public:
    explicit HistoryGraphMetering (OlvexParamsManager& params);
    ~HistoryGraphMetering() override;

    void paint (juce::Graphics&) override;
    void resized() override;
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
