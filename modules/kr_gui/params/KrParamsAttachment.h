#pragma once

/** Ties a view to the automatable parameters it shows, so every panel does it the same way.

    The view itself stays the registry's listener and the source of its own edits: the registry
    never calls a listener back for a change it made, so nothing the view sends echoes back into
    its controls, and the view sets values from the registry without notification, so they never
    turn into edits. The attachment does the rest for it: registers the view for its parameters
    and unregisters it on destruction, hands a listener call that arrives off the message thread
    over to a refresh on it, and turns the user's edits on a slider or a switch into begin, set
    and end.

    A member of the view, declared after its controls. Message thread only, except
    mayTouchComponents. */
class KrParamsAttachment
{
public:
    using Listener = KrParamsManager::AutomatableParamListener;

    /** indices: the parameters the view follows, in the order it registers for them. Registers
        nothing yet. */
    KrParamsAttachment (KrParamsManager& params, Listener& view, std::vector<int> indices);

    /** Removes the view from the listeners of every index the registry has. */
    ~KrParamsAttachment();

    /** Registers the view for each index in turn with sendCurrentValue, so it shows every
        current value at once. Called once, when the view's controls exist. */
    void attach();

    /** The view's first question in every listener call: true when the calling thread may touch
        its components now. Otherwise drops the call, schedules a refresh that hands the view
        every followed value again on the message thread, and returns false. Any thread. */
    bool mayTouchComponents();

    /** Sends the user's changes of the slider as edits of the parameter, with the view as
        source: begin with the first change of a drag, set (the slider's value as float) with
        every change, end when a drag that began one ends; a change outside a drag is a gesture
        of its own. A click that changes nothing sends nothing, so it makes no undo step and does
        not touch the host. afterSet, if given, runs after each set (a listener of the registry
        may have moved the slider again meanwhile). Replaces the slider's onDragStart, onValueChange and onDragEnd. */
    void attachSlider (juce::Slider& slider, int index, std::function<void()> afterSet = {});

    /** A click sends the button's new toggle state, 1.0 when on and 0.0 when off, as one
        gesture with the view as source. Replaces the button's onClick. */
    void attachSwitch (juce::Button& button, int index);

    const std::vector<int>& getIndices() const noexcept { return indices; }

private:
    void refreshFromRegistry();

    KrParamsManager& params;
    Listener& view;
    const std::vector<int> indices;
    KrMessageThreadHandOver handOver { [this] { refreshFromRegistry(); } };

    JUCE_DECLARE_NON_COPYABLE (KrParamsAttachment)
};
