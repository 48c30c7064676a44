/*
 * Stacks three meter views over the whole area and keeps just one visible, chosen by the
 * non-automatable metersView value. The listener is registered after the views are built and is
 * removed in the destructor. A delivered 0, 1 or 2 shows the bar, K-meter or history view.
 */
#include "MeteringComponent.h"

MeteringComponent::MeteringComponent (OlvexParamsManager& p)
    : params (p), barMetering (p), kMetering (p), historyGraphMetering (p)
{
    addAndMakeVisible (barMetering);
    addAndMakeVisible (kMetering);
    addAndMakeVisible (historyGraphMetering);
    setOpaque (true);

    params.addNonAutomatableParamListener (this, ParamData::metersView, KrParamsManager::sendCurrentValue);
}

MeteringComponent::~MeteringComponent()
{
    params.removeNonAutomatableParamListener (this, ParamData::metersView);
}

void MeteringComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    g.setColour (juce::Colours::grey);
    g.drawRect (getLocalBounds().toFloat(), 1.0f);
}

void MeteringComponent::resized()
{
    for (auto* view : std::initializer_list<juce::Component*> { &barMetering, &kMetering, &historyGraphMetering })
        view->setBounds (getLocalBounds());
}

void MeteringComponent::nonAutomatableParamValueChanged (int index, juce::var value)
{
    // When handOver says components may not be touched, nothing changes here; its callback reads
    // the current metersView value again and passes it back to this method.
    if (index != ParamData::metersView || ! handOver.mayTouchComponents())
        return;

    // The variant's own equality, so an int, int64, double or bool of equal value matches;
    // any other value leaves the current view in place.
    int chosen = -1;

    // The loop stops at the first match, and chosen stays -1 for anything else.
    for (int view = 0; view < 3 && chosen < 0; ++view)
        if (value == juce::var (view))
            chosen = view;

    if (chosen < 0)
        return;

    barMetering.setVisible (chosen == 0);
    kMetering.setVisible (chosen == 1);
    historyGraphMetering.setVisible (chosen == 2);
}
