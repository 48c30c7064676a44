/*
 * Builds the settings panel and keeps it in step with the registry. A general row comes first,
 * then three view selectors, each opening its own section of rows. Every row writes its value into
 * the registry with the panel as source. The registry answers through
 * nonAutomatableParamValueChanged, which either sets the selectors or finds the matching row. The
 * handOver's callback runs refreshFromRegistry, which replays every registered value. Layout
 * stacks rows under the title and leaves out closed sections.
 */
#include "MenuComponent.h"

MenuComponent::MenuComponent (OlvexParamsManager& p)
    : params (&p)
{
    using N = ParamData::NotAutomatableParamEnum;

    generalSettings.add (new DoubleSettingComponent ("Measure source", N::measurePoint, "input", "output"));

    // Counts selectors from 0 and is captured by value, so each selector writes its own position,
    // e.g. "K-Meter" writes 1.
    int position = 0;

    for (auto* name : { "Limiter meters", "K-Meter", "History graph" })
    {
        auto* selector = screenSelectors.add (new ScreenSelectorButton (name));

        // The view choice has no source, so the panel hears it back like every other view.
        // The radio group switches the previous selector off with a click message of its own:
        // only the selector that is on now writes.
        selector->onClick = [this, position, selector] {
            if (params != nullptr && selector->getToggleState())
                params->setNonAutomatableParamValue (nullptr, N::metersView, juce::var (position));
        };

        // Opening or closing a section re-evaluates which rows show and lays the panel out again.
        selector->onOpenerClick = [this] { refreshSections(); };
        ++position;
    }

    limiterMeterSettings.add (new DoubleSettingComponent ("Level meter type", N::mainScaleType, "PEAK", "RMS"));
    limiterMeterSettings.add (new DoubleSettingComponent ("Level meter peak hold time", N::mainScalePeakHoldTime, "2s", "INF"));
    limiterMeterSettings.add (new TickSettingComponent ("Gr meter x2 zoom", N::grMeterZoom));

    kMeterSettings.add (new DoubleSettingComponent ("RMS mode", N::kMeterRmsMode, "DUAL", "LINK"));
    kMeterSettings.add (new MultipleSettingComponent ("Mode", N::kMeterMode, { "K-12", "K-14", "K-20" }));
    kMeterSettings.add (new MultipleSettingComponent ("Hold", N::kMeterHoldTime, { "off", "2s", "10s", "inf" }));

    historyGraphSettings.add (new SliderSettingComponent ("Graph length", N::historyGraphLength));
    historyGraphSettings.add (new DoubleSettingComponent ("Level meter type", N::historyGraphLevelType, "PEAK", "RMS"));
    historyGraphSettings.add (new TickSettingComponent ("Level", N::historyGraphShowLevel));
    historyGraphSettings.add (new TickSettingComponent ("Level fill", N::historyGraphShowLevelFill));
    historyGraphSettings.add (new TickSettingComponent ("Clip Level", N::historyGraphShowClip));
    historyGraphSettings.add (new TickSettingComponent ("Gain Reduction Level", N::historyGraphShowReduction));

    // Rows write with the panel as source, unlike the selectors' nullptr source; once detached
    // (params null) a write is dropped.
    auto writeValue = [this] (int index, juce::var value) {
        if (params != nullptr)
            params->setNonAutomatableParamValue (this, index, std::move (value));
    };

    for (auto* list : { &generalSettings, &limiterMeterSettings, &kMeterSettings, &historyGraphSettings })
        for (auto* row : *list)
            row->onValueChange = writeValue;

    for (auto* row : generalSettings)
        addAndMakeVisible (row);

    for (auto* selector : screenSelectors)
        addAndMakeVisible (selector);

    // Rows of every section become visible children here; refreshSections, run on each opener
    // click, hides the rows of closed sections.
    for (auto* list : sections())
        for (auto* row : *list)
            addAndMakeVisible (row);

    // The menu's keys are the menu's: a control of the panel that took the keyboard focus (the
    // menu hands it to its first control that wants it) would take Return and Tab unseen.
    takeNoKeyboardFocus (*this);

    // params is dereferenced unchecked because the constructor took a reference;
    // detachFromRegistry removes the same list of indices.
    for (auto index : registeredValues)
        params->addNonAutomatableParamListener (this, index, KrParamsManager::sendCurrentValue);
}

// Walks the whole subtree recursively, so controls nested inside rows (combo boxes, toggles) lose
// focus too; c itself is left as it is.
void MenuComponent::takeNoKeyboardFocus (juce::Component& c)
{
    for (auto* child : c.getChildren())
    {
        child->setWantsKeyboardFocus (false);
        child->setMouseClickGrabsKeyboardFocus (false);
        takeNoKeyboardFocus (*child);
    }
}

MenuComponent::~MenuComponent()
{
    detachFromRegistry();
}

// Safe to call twice: the owner's early call nulls params, so the destructor's call returns at
// once.
void MenuComponent::detachFromRegistry()
{
    if (params == nullptr)
        return;

    for (auto index : registeredValues)
        params->removeNonAutomatableParamListener (this, index);

    params = nullptr;
}

// Section i belongs to selector i; refreshSections and resized pair them by index and assume three
// selectors.
std::array<juce::OwnedArray<SettingComponent>*, 3> MenuComponent::sections()
{
    return { &limiterMeterSettings, &kMeterSettings, &historyGraphSettings };
}

// Linear search in panel order; the first row with that index wins.
SettingComponent* MenuComponent::findRow (int paramIndex) const
{
    for (auto* list : { &generalSettings, &limiterMeterSettings, &kMeterSettings, &historyGraphSettings })
        for (auto* row : *list)
            if (row->paramIndex == paramIndex)
                return row;

    return nullptr;
}

// Hiding everything first ensures a section whose selector just closed ends up hidden.
void MenuComponent::refreshSections()
{
    const auto all = sections();

    for (auto* list : all)
        for (auto* row : *list)
            row->setVisible (false);

    for (size_t i = 0; i < all.size(); ++i)
        if (screenSelectors[(int) i]->isOpen())
            for (auto* row : *all[i])
                row->setVisible (true);

    resized();
}

// Starts below the 30-pixel title. Example: one general row spans 50..68, the first selector
// 73..95, and its first row begins at 100; widths keep a 5-pixel margin each side.
void MenuComponent::resized()
{
    const int w = getWidth();
    int y = 50;

    for (auto* row : generalSettings)
    {
        row->setBounds (5, y, w - 10, 18);
        y = row->getBottom() + 5;
    }

    const auto all = sections();

    for (size_t i = 0; i < all.size(); ++i)
    {
        auto* selector = screenSelectors[(int) i];
        selector->setBounds (5, y, w - 10, 22);
        y = selector->getBottom() + 5;

        // A closed section takes no vertical space, so later selectors move up.
        if (selector->isOpen())
        {
            for (auto* row : *all[i])
            {
                row->setBounds (5, y, w - 10, 18);
                y = row->getBottom() + 5;
            }
        }
    }

    repaint();
}

void MenuComponent::paint (juce::Graphics& g)
{
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff4a4a4a), 0.0f, 0.0f,
                                             juce::Colour (0xff404040), 0.0f, (float) getHeight(), false));
    g.fillAll();

    g.setColour (SettingComponent::textColour);
    g.setFont (juce::Font (20.0f));
    g.drawFittedText ("SETTINGS", 0, 0, getWidth(), 30, juce::Justification::centred, 1);
}

void MenuComponent::nonAutomatableParamValueChanged (int index, juce::var value)
{
    // Calls arriving while components may not be touched are dropped.
    if (! handOver.mayTouchComponents())
        return;

    if (index == ParamData::metersView)
    {
        // The view value is kept in 0..2 with 0 as the fallback, so it indexes one of the three
        // selectors.
        const int chosen = kr::varToIntClamped (value, 0, 2, 0);

        // Set without notification, so no onClick runs and nothing is written back to the
        // registry.
        for (auto* selector : screenSelectors)
            selector->setToggleState (false, juce::dontSendNotification);

        screenSelectors[chosen]->setToggleState (true, juce::dontSendNotification);
        return;
    }

    // Values with no row of their own are ignored.
    if (auto* row = findRow (index))
        row->setNewValue (value);
}

void MenuComponent::refreshFromRegistry()
{
    if (params == nullptr)
        return;

    // Indices the registry does not currently hold are skipped rather than read.
    for (auto index : registeredValues)
        if (params->isNonAutomatableIndex (index))
            nonAutomatableParamValueChanged (index, params->getNonAutomatableParamValue (index));
}
