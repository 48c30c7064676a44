// Keeps a view's controls and the registry's automatable parameters in step. attach registers the
// view for each index, and the destructor removes it again. refreshFromRegistry, run by the
// hand-over on the message thread, replays every followed value into the view. attachSlider and
// attachSwitch install control callbacks that wrap the user's edits in begin, set and end calls,
// with the view as source.
KrParamsAttachment::KrParamsAttachment (KrParamsManager& p, Listener& v, std::vector<int> i)
    : params (p), view (v), indices (std::move (i))
{
}

KrParamsAttachment::~KrParamsAttachment()
{
    for (auto index : indices)
        if (params.isAutomatableIndex (index))
            params.removeParamListener (&view, index);
}

void KrParamsAttachment::attach()
{
    for (auto index : indices)
        params.addParamListener (&view, index, KrParamsManager::sendCurrentValue);
}

bool KrParamsAttachment::mayTouchComponents()
{
    // When this returns false, the hand-over is the one that later runs refreshFromRegistry, as
    // set up in the member's initialiser.
    return handOver.mayTouchComponents();
}

void KrParamsAttachment::refreshFromRegistry()
{
    for (auto index : indices)
        if (params.isAutomatableIndex (index))
            view.paramValueChanged (index, params.getParamValue (index));
}

void KrParamsAttachment::attachSlider (juce::Slider& slider, int index, std::function<void()> afterSet)
{
    // The callbacks hold the registry and the view, not the attachment: the slider may outlive it.
    struct Gesture
    {
        bool dragging = false, open = false;
    };

    // The gesture state is shared by the three lambdas, so it lives as long as the slider holds
    // any of them.
    auto gesture = std::make_shared<Gesture>();
    auto& registry = params;
    auto* source = &view;

    slider.onDragStart = [gesture] { gesture->dragging = true; };

    // Example: onDragStart sets dragging, the first change sends begin, and later changes only
    // set; a keyboard change with no drag sends begin, set and end at once.
    slider.onValueChange = [gesture, &registry, source, index, &slider, afterSet] {
        if (! gesture->open)
        {
            gesture->open = true;
            registry.beginParamGesture (source, index);
        }

        // Written before afterSet runs, so afterSet sees the registry already holding the slider's
        // value.
        registry.setParamValue (source, index, (float) slider.getValue());

        if (afterSet)
            afterSet();

        // A change outside a drag is a gesture of its own.
        if (! gesture->dragging)
        {
            gesture->open = false;
            registry.endParamGesture (source, index);
        }
    };

    slider.onDragEnd = [gesture, &registry, source, index] {
        gesture->dragging = false;

        // Only a gesture that a value change opened is ended, so a drag that moved nothing sends
        // nothing.
        if (gesture->open)
        {
            gesture->open = false;
            registry.endParamGesture (source, index);
        }
    };
}

void KrParamsAttachment::attachSwitch (juce::Button& button, int index)
{
    auto& registry = params;
    auto* source = &view;

    // The framework has turned the toggle state over before it calls onClick.
    button.onClick = [&registry, source, index, &button] {
        // Each click is one complete gesture, so there is nothing to track between calls.
        registry.beginParamGesture (source, index);
        registry.setParamValue (source, index, button.getToggleState() ? 1.0f : 0.0f);
        registry.endParamGesture (source, index);
    };
}
