#include "HistoryGraph.h"

#include <cstring>

namespace
{
// Plotted values are kept within this many dB (or clip-scale units) of the plot, so that a
// broken reading never puts infinities or NaN into a path.
constexpr float plotLimit = 1000.0f;

float plottable (float v) noexcept
{
    return std::isnan (v) ? 0.0f : juce::jlimit (-plotLimit, plotLimit, v);
}
}

//==============================================================================
HistoryGraph::HistoryGraph (OlvexParamsManager& p) : params (p)
{
    setOpaque (true);
    updateScales();
}

HistoryGraph::~HistoryGraph() = default;

int HistoryGraph::lengthInRange (int requested) noexcept
{
    return juce::jlimit (2, capacity, requested);
}

void HistoryGraph::updateScales() noexcept
{
    const auto h = (float) getHeight();
    xScale = plotWidth / (float) (length - 1);
    levelYScale = h * (1.0f / 39.0f);
    reductionYScale = h * (1.0f / 39.0f);
    clipYScale = h * (2.0f / 13.0f);
    yOffset = (int) ((h - 1.0f) / 13.0f);
}

void HistoryGraph::resized()
{
    updateScales();
    plotter.setWidth (getWidth());
}

juce::AffineTransform HistoryGraph::levelTransform() const noexcept
{
    return juce::AffineTransform::scale (xScale, levelYScale).translated (0.0f, (float) getHeight());
}

juce::AffineTransform HistoryGraph::reductionTransform() const noexcept
{
    return juce::AffineTransform::scale (xScale, reductionYScale).translated (0.0f, (float) yOffset);
}

juce::AffineTransform HistoryGraph::clipTransform() const noexcept
{
    return juce::AffineTransform::scale (xScale, clipYScale).translated (0.0f, (float) yOffset);
}

void HistoryGraph::changeListenerCallback (juce::ChangeBroadcaster*)
{
    rebuild();
}

void HistoryGraph::rebuild()
{
    ++rebuildCount;

    if (pendingLength != 0)
    {
        // Only a restored state can hold a length outside what the settings offer.
        length = lengthInRange (pendingLength);
        updateScales();
        pendingLength = 0;
    }

    params.getHistoryBuffer (levelType == 0 ? OlvexParamsManager::peakLevel : OlvexParamsManager::rmsLevel,
                             newLevel.data(), length);
    params.getHistoryRing (OlvexParamsManager::gainReduction).copyNewest (newReduction.data(), length);
    params.getHistoryRing (OlvexParamsManager::clip).copyNewest (newClip.data(), length);

    // Bit for bit, so that NaN readings compare equal to themselves.
    const auto bytes = sizeof (float) * (size_t) length;
    const bool unchanged = upToDate && builtLength == length && builtLevelType == levelType
        && std::memcmp (newLevel.data(), levelHistory.data(), bytes) == 0
        && std::memcmp (newReduction.data(), reductionHistory.data(), bytes) == 0
        && std::memcmp (newClip.data(), clipHistory.data(), bytes) == 0;

    if (unchanged)
        return;

    std::memcpy (levelHistory.data(), newLevel.data(), bytes);
    std::memcpy (reductionHistory.data(), newReduction.data(), bytes);
    std::memcpy (clipHistory.data(), newClip.data(), bytes);
    builtLength = length;
    builtLevelType = levelType;
    upToDate = true;
    ++redrawCount;

    // Cleared paths keep their storage: after the first frames a rebuild allocates nothing.
    for (auto* path : { &levelPath, &levelFillPath, &reductionPath, &clipPath })
        path->clear();

    const auto& c = clipHistory;
    const auto clipAt = [&c] (int i) { return plottable (c[(size_t) i]); };
    bool open = false;

    if (clipAt (0) != 0.0f || clipAt (1) != 0.0f)
    {
        clipPath.startNewSubPath (0.0f, clipAt (0));
        open = true;
    }

    for (int i = 1; i < length; ++i)
    {
        const float value = clipAt (i);

        if (open)
        {
            clipPath.lineTo ((float) i, value);
            open = value != 0.0f;
        }
        else if (value != 0.0f)
        {
            clipPath.startNewSubPath ((float) (i - 1), clipAt (i - 1));
            clipPath.lineTo ((float) i, value);
            open = true;
        }
    }

    reductionPath.startNewSubPath (0.0f, plottable (reductionHistory[0]));
    levelPath.startNewSubPath (0.0f, plottable (levelHistory[0]) - 36.0f);
    levelFillPath.startNewSubPath (0.0f, plottable (levelHistory[0]) - 36.0f);

    for (int i = 1; i < length; ++i)
    {
        const auto x = (float) i;
        reductionPath.lineTo (x, plottable (reductionHistory[(size_t) i]));
        levelPath.lineTo (x, plottable (levelHistory[(size_t) i]) - 36.0f);
        levelFillPath.lineTo (x, plottable (levelHistory[(size_t) i]) - 36.0f);
    }

    levelFillPath.lineTo ((float) (length - 1), 0.0f);
    levelFillPath.lineTo (0.0f, 0.0f);
    levelFillPath.closeSubPath();

    repaint();
}

void HistoryGraph::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();

    ++paintCount;

    g.fillAll (juce::Colours::black);

    // The fill's translucent grey is the grid's own grey: over the grid it leaves the grid as it
    // is, and over the black it gives one opaque grey. So the fill is drawn in that opaque grey
    // before the grid, which shows the same picture while its pixels are written, not blended:
    // the fill covers much of the plot with every frame.
    if (showLevelFill)
    {
        static const auto fillOverBlack = juce::Colours::black.overlaidWith (juce::Colour (0x80555555));
        plotter.fill (g, fillOverBlack, levelFillPath, levelTransform());
    }

    if (w > 0)
    {
        g.setColour (juce::Colours::darkgrey);

        for (int k = 0; k <= 13; ++k)
            g.fillRect (0, (int) ((float) (h - 1) * (float) k / 13.0f), w, 1);
    }

    if (showLevel)
    {
        plotter.stroke (g, juce::Colours::grey, levelPath, levelTransform(), 1.0f);
    }

    if (showReduction)
    {
        plotter.stroke (g, juce::Colours::lightgrey, reductionPath, reductionTransform(), 1.5f);
    }

    if (showClip)
    {
        plotter.stroke (g, juce::Colours::darkred, clipPath, clipTransform(), 1.0f);
    }
}

//==============================================================================
const std::array<int, 6> HistoryGraphMetering::settingIndices {
    ParamData::historyGraphLength, ParamData::historyGraphLevelType, ParamData::historyGraphShowLevel,
    ParamData::historyGraphShowLevelFill, ParamData::historyGraphShowClip, ParamData::historyGraphShowReduction
};

HistoryGraphMetering::HistoryGraphMetering (OlvexParamsManager& p) : params (p), graph (p)
{
    addAndMakeVisible (graph);
    addChangeListener (&graph);
    setOpaque (true);

    for (auto index : settingIndices)
        params.addNonAutomatableParamListener (this, index, KrParamsManager::sendCurrentValue);

    params.addNonAutomatableParamListener (this, ParamData::meterFrameNo, KrParamsManager::registerOnly);
    lastFrameNo = kr::varToIntClamped (params.getNonAutomatableParamValue (ParamData::meterFrameNo),
                                       std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), -1);
}

HistoryGraphMetering::~HistoryGraphMetering()
{
    for (auto index : settingIndices)
        params.removeNonAutomatableParamListener (this, index);

    params.removeNonAutomatableParamListener (this, ParamData::meterFrameNo);
    removeChangeListener (&graph);
}

void HistoryGraphMetering::refreshFromRegistry()
{
    for (auto index : settingIndices)
        nonAutomatableParamValueChanged (index, params.getNonAutomatableParamValue (index));

    nonAutomatableParamValueChanged (ParamData::meterFrameNo, params.getNonAutomatableParamValue (ParamData::meterFrameNo));
}

void HistoryGraphMetering::nonAutomatableParamValueChanged (int index, juce::var value)
{
    using namespace ParamData;

    if (! handOver.mayTouchComponents())
        return;

    const auto asInt = [&value] { return kr::varToIntClamped (value, std::numeric_limits<int>::min(),
                                                              std::numeric_limits<int>::max(), 0); };

    switch (index)
    {
        case historyGraphLength: graph.pendingLength = asInt(); break;
        case historyGraphLevelType: graph.levelType = asInt(); break;
        case historyGraphShowLevel: graph.showLevel = value != juce::var (0); break;
        case historyGraphShowLevelFill: graph.showLevelFill = value != juce::var (0); break;
        case historyGraphShowClip: graph.showClip = value != juce::var (0); break;
        case historyGraphShowReduction: graph.showReduction = value != juce::var (0); break;

        case meterFrameNo:
        {
            const int frame = kr::varToIntClamped (value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), -1);

            if (frame != lastFrameNo)
            {
                lastFrameNo = frame;

                if (isVisible())
                    sendChangeMessage();
            }

            return;
        }

        default:
            return;
    }

    // A changed setting shows at once: the graph rebuilds from the histories on the next
    // message, together with any frame that arrives before it.
    graph.settingChanged();

    if (isVisible())
        sendChangeMessage();
}

void HistoryGraphMetering::visibilityChanged()
{
    // While another view is shown, frames and settings only leave their values behind (a
    // message and a rebuild per frame would be spent on a graph nobody sees); shown again, the
    // graph catches up before it is painted.
    if (isVisible())
        graph.rebuild();
}

void HistoryGraphMetering::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    g.setColour (juce::Colours::grey);
    g.drawRect (getLocalBounds().toFloat(), 1.0f);

    g.setFont (juce::Font (20.0f));
    g.setColour (juce::Colours::white);
    g.drawText ("HISTORY GRAPH", juce::Rectangle<float> (0.0f, 0.0f, (float) getWidth(), 30.0f), juce::Justification::centred, true);
}

void HistoryGraphMetering::resized()
{
    graph.setBounds (30, 35, getWidth() - 60, getHeight() - 54);
    repaint();
}
