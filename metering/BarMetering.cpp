/*
 * Drives the bar meter view from the parameter registry: one automatable value, msProcessing, and
 * the fourteen non-automatable values in naIndices, registered in the constructor and removed in
 * the destructor. Every change must pass the hand-over gate; when the hand-over runs its callback,
 * refreshFromRegistry feeds each current value through the same handlers as a live change.
 * Readings pass through readingFromVar and are stored by setBarValue, which repaints only the
 * columns whose mask moved. The scale type decides whether the peak or the RMS readings drive the
 * level bars, and switching it re-reads the chosen set.
 */
#include "BarMetering.h"

using BarDrawing::readingLimit;

// The registering and removing loops both walk this array, so each listener added is also removed.
const std::array<int, 14> BarMetering::naIndices {
    ParamData::mainScaleType, ParamData::measurePoint,
    ParamData::meterGrL, ParamData::meterGrR, ParamData::meterClip,
    ParamData::meterPeakL, ParamData::meterPeakR, ParamData::meterPeakPhL, ParamData::meterPeakPhR,
    ParamData::meterRmsL, ParamData::meterRmsR, ParamData::meterRmsPhL, ParamData::meterRmsPhR,
    ParamData::grMeterZoom
};

BarMetering::BarMetering (OlvexParamsManager& p) : params (p)
{
    inputButton.setClickingTogglesState (true);
    outputButton.setClickingTogglesState (true);

    // The class has two listener bases; the cast picks the non-automatable one as the setter's
    // source pointer.
    auto* self = static_cast<KrParamsManager::NonAutomatableParamListener*> (this);

    // Each button writes its measure point and clears its partner by hand; the partner is set
    // without notification so its own onClick does not fire.
    inputButton.onClick = [this, self] {
        params.setNonAutomatableParamValue (self, ParamData::measurePoint, 0);
        outputButton.setToggleState (false, juce::dontSendNotification);
    };

    outputButton.onClick = [this, self] {
        params.setNonAutomatableParamValue (self, ParamData::measurePoint, 1);
        inputButton.setToggleState (false, juce::dontSendNotification);
    };

    for (auto* c : std::initializer_list<juce::Component*> { &grComponent, &clipComponent, &levelComponent,
                                                             &inputButton, &outputButton })
        addAndMakeVisible (c);

    // Fixed pixel layout; resized is empty, so these bounds never change.
    levelComponent.setBounds (52, 67, 552, 60);
    grComponent.setBounds (52, 177, 386, 60);
    clipComponent.setBounds (454, 177, 166, 60);
    inputButton.setBounds (25, 29, 62, 22);
    outputButton.setBounds (90, 29, 80, 22);
    setOpaque (true);

    params.addParamListener (this, ParamData::msProcessing, KrParamsManager::sendCurrentValue);

    for (auto index : naIndices)
        params.addNonAutomatableParamListener (this, index, KrParamsManager::sendCurrentValue);
}

BarMetering::~BarMetering()
{
    params.removeParamListener (this, ParamData::msProcessing);

    for (auto index : naIndices)
        params.removeNonAutomatableParamListener (this, index);
}

float BarMetering::readingFromVar (const juce::var& value)
{
    // Example: 1e9 is held at 1e6 and -inf at -1e6, both finite as floats; NaN is passed on
    // unchanged.
    const auto d = (double) value;

    if (std::isnan (d))
        return std::numeric_limits<float>::quiet_NaN();

    return (float) juce::jlimit (-readingLimit, readingLimit, d);
}

void BarMetering::refreshFromRegistry()
{
    // Each index is checked before it is read, so an index the registry does not hold is skipped.
    if (params.isAutomatableIndex (ParamData::msProcessing))
        paramValueChanged (ParamData::msProcessing, params.getParamValue (ParamData::msProcessing));

    for (auto index : naIndices)
        if (params.isNonAutomatableIndex (index))
            nonAutomatableParamValueChanged (index, params.getNonAutomatableParamValue (index));
}

void BarMetering::paramValueChanged (int index, float value)
{
    if (index != ParamData::msProcessing || ! handOver.mayTouchComponents())
        return;

    // Only the M/S versus L/R labels in paint depend on this, hence the full repaint.
    msMode = value > 0.5f;
    repaint();
}

template <typename Bar>
void BarMetering::setBarValue (Bar& bar, float newValue)
{
    // Equal readings change nothing on screen: skip the repaint.
    if (bar.value == newValue || (std::isnan (bar.value) && std::isnan (newValue)))
        return;

    // The edge is taken before and after the store; example: a 156-pixel clip bar going from 0.25
    // to 0.5 moves the edge from 39 to 78, repainting x 37 to 80.
    const float before = bar.maskEdge();
    bar.value = newValue;
    repaintColumns (bar, before, bar.maskEdge());
}

void BarMetering::nonAutomatableParamValueChanged (int index, juce::var value)
{
    if (! handOver.mayTouchComponents())
        return;

    switch (index)
    {
        case ParamData::measurePoint:
        {
            // Only a value equal to 0 selects the input; any other value selects the output.
            const bool input = value == juce::var (0);
            inputButton.setToggleState (input, juce::dontSendNotification);
            outputButton.setToggleState (! input, juce::dontSendNotification);
            repaint();
            break;
        }

        case ParamData::mainScaleType:
        {
            rmsScale = value != juce::var (0);

            // Skipped when nothing changed, so a repeated scale message neither re-reads readings
            // nor repaints the bars.
            if (levelComponent.rmsScale != rmsScale)
            {
                levelComponent.rmsScale = rmsScale;

                for (auto* bar : { &levelComponent.scale1, &levelComponent.scale2 })
                {
                    if (bar->rmsScale != rmsScale)
                    {
                        bar->rmsScale = rmsScale;
                        bar->repaint();
                    }
                }

                levelComponent.repaint();

                // The bars, markers and read-outs show the chosen kind of reading at once,
                // not the other kind's last values until the unit sends again.
                static constexpr std::array<int, 4> rmsReadings { ParamData::meterRmsL, ParamData::meterRmsR,
                                                                  ParamData::meterRmsPhL, ParamData::meterRmsPhR };
                static constexpr std::array<int, 4> peakReadings { ParamData::meterPeakL, ParamData::meterPeakR,
                                                                   ParamData::meterPeakPhL, ParamData::meterPeakPhR };

                // rmsScale is already stored, so the re-read values pass the filters below; the
                // nested calls use reading indices only, so they never come back into this case.
                for (int reading : rmsScale ? rmsReadings : peakReadings)
                    if (params.isNonAutomatableIndex (reading))
                        nonAutomatableParamValueChanged (reading, params.getNonAutomatableParamValue (reading));
            }

            repaint();
            break;
        }

        case ParamData::meterGrL: setBarValue (grComponent.scale1, readingFromVar (value)); break;
        case ParamData::meterGrR: setBarValue (grComponent.scale2, readingFromVar (value)); break;
        case ParamData::meterClip: setBarValue (clipComponent.scale, readingFromVar (value)); break;

        case ParamData::meterPeakL:
        case ParamData::meterPeakR:
            // A reading of the kind not on show is dropped; it is fetched from the registry when
            // the scale switches.
            if (! rmsScale)
            {
                auto& bar = index == ParamData::meterPeakL ? levelComponent.scale1 : levelComponent.scale2;
                setBarValue (bar, readingFromVar (value));
            }
            break;

        case ParamData::meterRmsL:
        case ParamData::meterRmsR:
            if (rmsScale)
            {
                auto& bar = index == ParamData::meterRmsL ? levelComponent.scale1 : levelComponent.scale2;
                setBarValue (bar, readingFromVar (value));
            }
            break;

        case ParamData::meterPeakPhL:
        case ParamData::meterPeakPhR:
            // The left value goes to slot 3 of the level component, the right to slot 4.
            if (! rmsScale)
                levelComponent.setValue (index == ParamData::meterPeakPhL ? 3 : 4, readingFromVar (value));
            break;

        case ParamData::meterRmsPhL:
        case ParamData::meterRmsPhR:
            if (rmsScale)
                levelComponent.setValue (index == ParamData::meterRmsPhL ? 3 : 4, readingFromVar (value));
            break;

        case ParamData::grMeterZoom:
        {
            const bool zoom = (bool) value;
            // The component and both bars hold the same flag, and each is repainted.
            grComponent.zoom = grComponent.scale1.zoom = grComponent.scale2.zoom = zoom;
            grComponent.scale1.repaint();
            grComponent.scale2.repaint();
            grComponent.repaint();
            break;
        }

        default:
            break;
    }
}

void BarMetering::paint (juce::Graphics& g)
{
    using R = juce::Rectangle<float>;
    const auto centredLeft = juce::Justification::centredLeft;
    const auto centredRight = juce::Justification::centredRight;

    g.fillAll (juce::Colours::black);
    g.setColour (juce::Colours::grey);
    g.drawRect (getLocalBounds().toFloat(), 1.0f);

    g.setFont (juce::Font (20.0f));
    g.setColour (juce::Colours::white);
    g.drawText ("LIMITER", R (0, 0, 650, 30), juce::Justification::centred, true);

    g.setColour (juce::Colours::grey);
    // The level and M/S labels follow rmsScale and msMode, which is why their handlers repaint the
    // whole view.
    g.drawText (rmsScale ? "LEVEL (RMS)" : "LEVEL", R (180, 30, 580, 20), centredLeft, true);
    g.drawText ("dBFS", R (30, 30, 580, 20), centredRight, true);

    g.drawText ("L", R (30, 66, 22, 20), centredLeft, true);
    g.drawText ("R", R (30, 86, 22, 20), centredLeft, true);

    g.drawText ("GAIN REDUCTION", R (30, 140, 376, 20), centredLeft, true);
    g.drawText ("LIMITER", R (52, 140, 386, 20), centredRight, true);
    g.drawText ("CLIPPER", R (454, 140, 166, 20), centredLeft, true);
    g.drawText ("dB", R (454, 140, 156, 20), centredRight, true);

    g.drawText (msMode ? "M" : "L", R (30, 176, 48, 20), centredLeft, true);
    g.drawText (msMode ? "S" : "R", R (30, 196, 48, 20), centredLeft, true);
}
