#pragma once

#include "BarMetering.h"
#include "KMetering.h"
#include "HistoryGraph.h"

/** The meter area of the window: three views on top of each other, one of them shown, as
    "METERS VIEW" chooses (0 bars, 1 K-meter, 2 history). */
class MeteringComponent : public juce::Component,
                          public KrParamsManager::NonAutomatableParamListener
{
public:
    explicit MeteringComponent (OlvexParamsManager& params);
    ~MeteringComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void nonAutomatableParamValueChanged (int index, juce::var value) override;

    OlvexParamsManager& params;
    BarMetering barMetering;
    KMetering kMetering;
    HistoryGraphMetering historyGraphMetering;

private:
    KrMessageThreadHandOver handOver { [this] {
        if (params.isNonAutomatableIndex (ParamData::metersView))
            nonAutomatableParamValueChanged (ParamData::metersView, params.getNonAutomatableParamValue (ParamData::metersView));
    } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeteringComponent)
};
