#include "SwitchComponent.h"

using namespace ParamData;

const std::array<int, 6> SwitchComponent::registeredIndices { engage, iRelease, clippingEngage, msProcessing,
                                                              oddEngage, evenEngage };

SwitchComponent::SwitchComponent (OlvexParamsManager& p, OlvexPluginInstance& instance)
    : params (p), pluginInstance (instance)
{
    setOpaque (false);

    for (auto* button : std::initializer_list<juce::Component*> { &engageButton, &clipperButton, &msButton,
                                                                  &iReleaseButton, &oddButton, &evenButton, &resetButton })
        addAndMakeVisible (button);

    attachment.attach();

    for (auto index : registeredIndices)
        attachment.attachSwitch (*buttonFor (index), index);

    resetButton.onClick = [this] { askForReset(); };
}

SwitchComponent::~SwitchComponent()
{
    // A question about a window that is gone is not left on the screen. Its answer, 0, arrives
    // later and finds this column gone, so it does nothing.
    delete confirmationBox.getComponent();
}

LimiterButton* SwitchComponent::buttonFor (int index) noexcept
{
    switch (index)
    {
        case engage: return &engageButton;
        case iRelease: return &iReleaseButton;
        case clippingEngage: return &clipperButton;
        case msProcessing: return &msButton;
        case oddEngage: return &oddButton;
        case evenEngage: return &evenButton;
        default: return nullptr;
    }
}

void SwitchComponent::askForReset()
{
    // The answer comes back through a weak reference: the host may close the window (and so
    // delete this column) while the box is open.
    juce::Component::SafePointer<SwitchComponent> safeThis (this);

    juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::NoIcon, resetTitle, resetMessage, "YES", "NO", this,
                                        juce::ModalCallbackFunction::create ([safeThis] (int result) {
                                            if (auto* column = safeThis.getComponent())
                                                column->resetAnswered (result);
                                        }));

    // The box has just entered its modal state on this thread: it is the top-most one.
    if (auto* mcm = juce::ModalComponentManager::getInstanceWithoutCreating())
        confirmationBox = dynamic_cast<juce::AlertWindow*> (mcm->getModalComponent (0));

    if (auto* box = confirmationBox.getComponent())
        KrHostKeys::opened (*box, *this);
}

void SwitchComponent::resetAnswered (int result)
{
    const bool endedByAnotherWindow = result == 0 && KrWindowClosings::wasEndedByWindowClosing (confirmationBox.getComponent());
    confirmationBox = nullptr;

    // Another window's closing ended it, not the user: the question is still open.
    if (endedByAnotherWindow)
    {
        askForReset();
        return;
    }

    if (result == 1)
        pluginInstance.sendCommand (std::make_unique<KrCommand> (Ids::krOlvex::resetPreset));
}

void SwitchComponent::paramValueChanged (int index, float value)
{
    if (! attachment.mayTouchComponents())
        return;

    if (auto* button = buttonFor (index))
        button->setToggleState (value > 0.5f, juce::dontSendNotification);
}

void SwitchComponent::resized()
{
    engageButton.setBounds (1, 1, 100, 74);
    clipperButton.setBounds (1, 87, 100, 74);
    msButton.setBounds (1, 175, 100, 74);
    iReleaseButton.setBounds (1, 262, 100, 74);
    oddButton.setBounds (1, 350, 100, 74);
    evenButton.setBounds (1, 437, 100, 74);
    resetButton.setBounds (1, 525, 100, 74);
}

void SwitchComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    g.setColour (juce::Colour (0xff808080));
    g.drawRect (getLocalBounds(), 1);
}
