#include "MenuComponent.h"
#include "Elements.h"

namespace
{
// Keys belong to the host: no control of the panel keeps the focus for Return or space.
void takesNoKeyboardFocus (juce::Component& c)
{
    c.setWantsKeyboardFocus (false);
    c.setMouseClickGrabsKeyboardFocus (false);
}
}

namespace
{
const juce::Colour textColour (0xffa0a0a0);
}

SettingComponent::SettingComponent (const juce::String& l, int index)
    : label (l), paramIndex (index)
{
}

void SettingComponent::send (juce::var value)
{
    if (onValueChange)
        onValueChange (paramIndex, std::move (value));
}

void SettingComponent::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const int a = (int) ((float) w * labelProportion), q = h / 4;

    g.setColour (textColour);
    g.setFont (juce::Font ((float) (h - 2)));

    // Squeezed sideways like the sliders' texts rather than cut short: with the embedded Lato,
    // "Level meter peak hold time" is a little wider than its place.
    g.drawFittedText (label, 0, 0, a - q, h, juce::Justification::centredRight, 1, MouseOverSlider::minimumTextScale);
}

void SettingComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    const int a = (int) ((float) w * labelProportion), q = h / 4;

    if (controls.size() == 1)
    {
        controls[0]->setBounds (a + q, 0, w - (a + q), h);
    }
    else if (controls.size() == 2)
    {
        const int c = (w - (a + 2 * q)) / 2;
        controls[0]->setBounds (a + q, 0, c, h);
        controls[1]->setBounds (a + 2 * q + c, 0, c, h);
    }

    repaint();
}

//==============================================================================
DoubleSettingComponent::DoubleSettingComponent (const juce::String& l, int index, const juce::String& firstText, const juce::String& secondText)
    : SettingComponent (l, index)
{
    for (auto* text : { &firstText, &secondText })
    {
        auto* b = new juce::TextButton (*text);
        controls.add (b);
        takesNoKeyboardFocus (*b);
        b->setClickingTogglesState (true);
        addAndMakeVisible (b);
    }

    // The clicked button has toggled already; the other one follows it the opposite way.
    first().onClick = [this] {
        second().setToggleState (! first().getToggleState(), juce::dontSendNotification);
        send (first().getToggleState() ? 0 : 1);
    };

    second().onClick = [this] {
        first().setToggleState (! second().getToggleState(), juce::dontSendNotification);
        send (second().getToggleState() ? 1 : 0);
    };
}

void DoubleSettingComponent::setNewValue (juce::var value)
{
    const bool secondOn = value == juce::var (1);
    first().setToggleState (! secondOn, juce::dontSendNotification);
    second().setToggleState (secondOn, juce::dontSendNotification);
}

//==============================================================================
TickSettingComponent::TickSettingComponent (const juce::String& l, int index)
    : SettingComponent (l, index)
{
    auto* b = new juce::ToggleButton();
    controls.add (b);
    takesNoKeyboardFocus (*b);
    b->addListener (this);
    addAndMakeVisible (b);
}

TickSettingComponent::~TickSettingComponent()
{
    tick().removeListener (this);
}

void TickSettingComponent::setNewValue (juce::var value)
{
    tick().setToggleState (value == juce::var (1), juce::dontSendNotification);
}

void TickSettingComponent::buttonClicked (juce::Button*)
{
    send (tick().getToggleState() ? 1 : 0);
}

//==============================================================================
MultipleSettingComponent::MultipleSettingComponent (const juce::String& l, int index, const juce::StringArray& items)
    : SettingComponent (l, index)
{
    auto* b = new juce::ComboBox();
    controls.add (b);
    takesNoKeyboardFocus (*b);
    b->addItemList (items, 1);
    b->addListener (this);
    addAndMakeVisible (b);
}

MultipleSettingComponent::~MultipleSettingComponent()
{
    box().removeListener (this);
}

void MultipleSettingComponent::setNewValue (juce::var value)
{
    // Out of the list (or not a number): the shown item stays.
    const auto i = kr::varToFiniteDouble (value, -1.0);

    if (i >= 0.0 && i < (double) box().getNumItems())
        box().setSelectedItemIndex ((int) i, juce::dontSendNotification);
}

void MultipleSettingComponent::comboBoxChanged (juce::ComboBox*)
{
    send (box().getSelectedItemIndex());
}

//==============================================================================
SliderSettingComponent::SliderSettingComponent (const juce::String& l, int index)
    : SettingComponent (l, index)
{
    auto* s = new juce::Slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    controls.add (s);
    takesNoKeyboardFocus (*s);
    s->setRange (100.0, 500.0, 1.0);
    s->addListener (this);
    addAndMakeVisible (s);
}

SliderSettingComponent::~SliderSettingComponent()
{
    slider().removeListener (this);
}

void SliderSettingComponent::setNewValue (juce::var value)
{
    const auto lo = (int) slider().getMinimum(), hi = (int) slider().getMaximum();
    slider().setValue (kr::varToIntClamped (value, lo, hi, (int) slider().getValue()), juce::dontSendNotification);
}

void SliderSettingComponent::sliderValueChanged (juce::Slider*)
{
    send ((int) slider().getValue());
}

//==============================================================================
ExtraShapeButton::ExtraShapeButton()
    : juce::ShapeButton ("opener_button", juce::Colour (0xffa0a0a0), juce::Colour (0xffe0e0e0), juce::Colour (0xffa0a0a0))
{
}

juce::MouseCursor ExtraShapeButton::getMouseCursor()
{
    return juce::MouseCursor::PointingHandCursor;
}

ScreenSelectorButton::ScreenSelectorButton (const juce::String& name)
    : juce::TextButton (name)
{
    openShape.addTriangle (0.0f, 0.0f, 0.5f, 0.75f, 1.0f, 0.0f);
    closedShape.addTriangle (0.0f, 0.0f, 0.0f, 1.0f, 0.75f, 0.5f);

    setClickingTogglesState (true);
    setRadioGroupId (102);

    openerButton.setClickingTogglesState (true);
    openerButton.setToggleState (true, juce::dontSendNotification);
    openerButton.setShape (openShape, false, true, false);
    openerButton.addListener (this);
    addAndMakeVisible (openerButton);
}

ScreenSelectorButton::~ScreenSelectorButton()
{
    openerButton.removeListener (this);
}

void ScreenSelectorButton::resized()
{
    juce::TextButton::resized();
    const int h = getHeight();
    openerButton.setBounds (5, h / 4, h / 2, h / 2);
}

void ScreenSelectorButton::buttonClicked (juce::Button*)
{
    openerButton.setShape (openerButton.getToggleState() ? openShape : closedShape, false, true, false);

    if (onOpenerClick)
        onOpenerClick();
}

//==============================================================================
MenuComponent::MenuComponent (OlvexParamsManager& p)
    : params (&p)
{
    using N = ParamData::NotAutomatableParamEnum;

    generalSettings.add (new DoubleSettingComponent ("Measure source", N::measurePoint, "input", "output"));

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

    for (auto* list : sections())
        for (auto* row : *list)
            addAndMakeVisible (row);

    for (auto index : registeredValues)
        params->addNonAutomatableParamListener (this, index, KrParamsManager::sendCurrentValue);
}

MenuComponent::~MenuComponent()
{
    detachFromRegistry();
}

void MenuComponent::detachFromRegistry()
{
    if (params == nullptr)
        return;

    for (auto index : registeredValues)
        params->removeNonAutomatableParamListener (this, index);

    params = nullptr;
}

std::array<juce::OwnedArray<SettingComponent>*, 3> MenuComponent::sections()
{
    return { &limiterMeterSettings, &kMeterSettings, &historyGraphSettings };
}

SettingComponent* MenuComponent::findRow (int paramIndex) const
{
    for (auto* list : { &generalSettings, &limiterMeterSettings, &kMeterSettings, &historyGraphSettings })
        for (auto* row : *list)
            if (row->paramIndex == paramIndex)
                return row;

    return nullptr;
}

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

    g.setColour (textColour);
    g.setFont (juce::Font (20.0f));
    g.drawFittedText ("SETTINGS", 0, 0, getWidth(), 30, juce::Justification::centred, 1);
}

void MenuComponent::nonAutomatableParamValueChanged (int index, juce::var value)
{
    if (! handOver.mayTouchComponents())
        return;

    if (index == ParamData::metersView)
    {
        const int chosen = kr::varToIntClamped (value, 0, 2, 0);

        for (auto* selector : screenSelectors)
            selector->setToggleState (false, juce::dontSendNotification);

        screenSelectors[chosen]->setToggleState (true, juce::dontSendNotification);
        return;
    }

    if (auto* row = findRow (index))
        row->setNewValue (value);
}

void MenuComponent::refreshFromRegistry()
{
    if (params == nullptr)
        return;

    for (auto index : registeredValues)
        if (params->isNonAutomatableIndex (index))
            nonAutomatableParamValueChanged (index, params->getNonAutomatableParamValue (index));
}
