#include "SwitchComponent.h"

using namespace ParamData;

const std::array<int, 6> SwitchComponent::registeredIndices { engage, iRelease, clippingEngage, msProcessing,
                                                              oddEngage, evenEngage };

namespace
{
/** The RESET question, a box of the column's window only (other windows keep working while it
    is open). Its keys: NO has the focus when it opens, so that a stray Return or space does
    not wipe the settings; Tab, Shift+Tab and the arrow keys move the focus between the two
    buttons, Return and space press the focused one, Escape answers NO. Pressing goes through
    the focused button alone (no shortcuts), so each key has one outcome. */
class ResetBox : public KrWindowModal<juce::AlertWindow>
{
public:
    explicit ResetBox (juce::Component& column)
        : KrWindowModal (column.getTopLevelComponent(), SwitchComponent::resetTitle, SwitchComponent::resetMessage,
                         juce::MessageBoxIconType::NoIcon, &column)
    {
        // The window's look, whatever the process's default is.
        setLookAndFeel (&column.getLookAndFeel());
        addButton ("YES", 1);
        addButton ("NO", 0);

        for (auto* name : { "YES", "NO" })
            for (auto* child : getChildren())
                if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->getName() == name)
                    buttons.push_back (b);

        // JUCE gives the focus to the first button in its order when the box takes it afresh
        // (NO), and a click on the box's body would take it from the button that had it.
        buttons.front()->setExplicitFocusOrder (2);
        setMouseClickGrabsKeyboardFocus (false);
        setWantsKeyboardFocus (false);   // a button has it, never the box itself
    }

    ~ResetBox() override { setLookAndFeel (nullptr); }

    void focusFirst() { buttons.back()->grabKeyboardFocus(); }

    bool keyPressed (const juce::KeyPress& key) override
    {
        const auto code = key.getKeyCode();

        if (code == juce::KeyPress::tabKey)
            moveFocus (key.getModifiers().isShiftDown() ? -1 : 1);
        else if (code == juce::KeyPress::leftKey || code == juce::KeyPress::upKey)
            moveFocus (-1);
        else if (code == juce::KeyPress::rightKey || code == juce::KeyPress::downKey)
            moveFocus (1);
        else if (code == juce::KeyPress::returnKey || code == juce::KeyPress::spaceKey)
            buttons[(size_t) focused()]->triggerClick();
        else if (code == juce::KeyPress::escapeKey)
            exitModalState (0);
        else
            return false;

        return true;
    }

private:
    /** The focused button's place; NO when neither has the focus. */
    int focused() const
    {
        for (size_t i = 0; i < buttons.size(); ++i)
            if (buttons[i]->hasKeyboardFocus (false))
                return (int) i;

        return (int) buttons.size() - 1;
    }

    void moveFocus (int step)
    {
        const auto n = (int) buttons.size();
        buttons[(size_t) (((focused() + step) % n + n) % n)]->grabKeyboardFocus();
    }

    std::vector<juce::TextButton*> buttons;   // left to right, as shown
};
}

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

    auto* box = new ResetBox (*this);
    confirmationBox = box;
    box->enterModalState (true, juce::ModalCallbackFunction::create ([safeThis] (int result) {
                              if (auto* column = safeThis.getComponent())
                                  column->resetAnswered (result);
                          }),
                          true);
    box->focusFirst();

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
