#include "PluginEditor.h"
#include "resources/Resources.h"

OlvexAudioProcessorEditor::OlvexAudioProcessorEditor (OlvexPluginInstance& processor, OlvexParamsManager& p)
    : juce::AudioProcessorEditor (processor),
      params (p),
      meteringComponent (p),
      limiterComponent (p),
      colorComponent (p),
      switchComponent (p, processor),
      mainMenu (p, processor),
      logo (Resources::logo())
{
    setLookAndFeel (&lookAndFeel);
    juce::LookAndFeel::setDefaultLookAndFeel (&sharedLookAndFeel.get());

    for (auto* child : std::initializer_list<juce::Component*> { &mainMenu, &meteringComponent, &limiterComponent,
                                                                 &colorComponent, &switchComponent, &snapshots })
        addAndMakeVisible (child);

    // The snapshot bar starts parked and hidden; the window grows when it opens.
    snapshots.setSize (defaultWidth, snapshotBarHeight);
    snapshots.setShouldBeOpened (false, false);
    snapshots.setVisible (false);

    setResizable (true, false);
    setSize (defaultWidth, defaultHeight);
    setOpaque (true);

    mainMenu.onSnapshotsButtonClicked = [this] { toggleSnapshotBar(); };
    snapshots.onStateChanged = [this] { snapshotBarStateChanged(); };
    snapshots.selector.onSnapshotSelected = [this] (int n) { selectSnapshot (n); };

    params.addNonAutomatableParamListener (this, ParamData::isConnected, KrParamsManager::sendCurrentValue);
    params.addParamListener (this, ParamData::snapshots, KrParamsManager::sendCurrentValue);
}

OlvexAudioProcessorEditor::~OlvexAudioProcessorEditor()
{
    // The window's own dialogs go with it; the host may close it while one is open.
    static_cast<OlvexPluginInstance&> (processor).closeWindowDialogs();

    removeHostWindowFromDesktop();
    params.removeNonAutomatableParamListener (this, ParamData::isConnected);
    params.removeParamListener (this, ParamData::snapshots);

    setLookAndFeel (nullptr);

    if (sharedLookAndFeel.getReferenceCount() == 1 && &juce::LookAndFeel::getDefaultLookAndFeel() == &sharedLookAndFeel.get())
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

void OlvexAudioProcessorEditor::parentHierarchyChanged()
{
    if (auto* top = getTopLevelComponent(); top != this)
        hostWindow = top;
}

void OlvexAudioProcessorEditor::removeHostWindowFromDesktop()
{
    // On effClose with the window still open, JUCE's VST 2 client restarts its own message
    // thread as soon as this editor is gone, while the thread deleting it (the host's, or the
    // module's closer in its place) goes on deleting the desktop window that held it; the
    // restarted thread would then paint (the repaint that removing this editor asked for) or
    // run the vertical-blank timer of a window being deleted. Here the deleting thread is still
    // the message thread: a window that held nothing but this editor goes now, and nothing of
    // it is left to paint.
    auto* window = hostWindow.getComponent();

    if (window != nullptr && window->isOnDesktop() && window->getNumChildComponents() == 0)
        window->removeFromDesktop();
}

void OlvexAudioProcessorEditor::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const float strip = (float) bottomBarHeight;
    using R = juce::Rectangle<float>;

    g.fillAll (juce::Colours::black);
    g.setColour (juce::Colour (0xff555555));
    g.setFont (juce::Font (15.0f));

    g.drawText ("Plugin version: " + juce::String (JucePlugin_VersionString), R (0.0f, h - strip, w - 10.0f, strip),
                juce::Justification::centredRight, true);

    if (logo.isValid())
        g.drawImageAt (logo, 10, getHeight() - bottomBarHeight);

    g.drawText ("Olvex", R (105.0f, h - strip, 200.0f, strip), juce::Justification::centredLeft, true);
    g.drawText ("Hardware connection status:", R (250.0f, h - strip, 200.0f, strip), juce::Justification::centredLeft, true);

    const bool connected = params.isNonAutomatableIndex (ParamData::isConnected)
        && params.getNonAutomatableParamValue (ParamData::isConnected) == juce::var (true);

    g.setColour (connected ? juce::Colour (0xff008000) : juce::Colour (0xff8b0000));
    g.drawText (connected ? "connected" : "disconnected", R ((float) getStatusTextX(), h - strip, 100.0f, strip),
                juce::Justification::centredLeft, true);
}

int OlvexAudioProcessorEditor::getStatusTextX() const
{
    // At x 415 unless the label before it is wider than its 165 pixels in this typeface:
    // then just after the label, so that the two never overlap.
    const auto labelWidth = juce::Font (15.0f).getStringWidthFloat ("Hardware connection status:");
    return juce::jmax (415, 250 + (int) std::ceil (labelWidth) + 5);
}

void OlvexAudioProcessorEditor::resized()
{
    const int w = getWidth(), h = getHeight();

    mainMenu.setBounds (0, 0, w, menuBarHeight);
    int y = mainMenu.getBottom();

    if (! isSnapshotBarClosed())
    {
        snapshots.setBounds (0, y, w, snapshotBarHeight);
        y += snapshotBarHeight;
    }

    // Sizes that come out negative in a very small window count as 0.
    meteringComponent.setBounds (0, y, 650, 250);
    limiterComponent.setBounds (0, y + 250, 650, 100);
    colorComponent.setBounds (0, y + 350, 650, juce::jmax (0, h - y - 370));
    switchComponent.setBounds (650, y, juce::jmax (0, w - 650), juce::jmax (0, h - (bottomBarHeight + y)));
}

void OlvexAudioProcessorEditor::paramValueChanged (int index, float value)
{
    if (index != ParamData::snapshots || ! handOver.mayTouchComponents())
        return;

    snapshots.selector.buttons[(size_t) kr::snapshotNumberFromValue (value)].setToggleState (true, juce::dontSendNotification);
}

int OlvexAudioProcessorEditor::getShownSnapshot() const noexcept
{
    for (int i = 0; i < KrSnapshots::numButtons; ++i)
        if (snapshots.selector.buttons[(size_t) i].getToggleState())
            return i;

    return -1;
}

void OlvexAudioProcessorEditor::nonAutomatableParamValueChanged (int index, juce::var)
{
    if (index != ParamData::isConnected || ! handOver.mayTouchComponents())
        return;

    repaint();
}

void OlvexAudioProcessorEditor::refreshFromRegistry()
{
    repaint();

    if (params.isAutomatableIndex (ParamData::snapshots))
        paramValueChanged (ParamData::snapshots, params.getParamValue (ParamData::snapshots));
}

void OlvexAudioProcessorEditor::selectSnapshot (int n)
{
    params.chooseSnapshot (this, n);

    // The registry does not call the editor back for its own change.
    snapshots.selector.buttons[(size_t) kr::truncToIntClamped (n, 0, 31)].setToggleState (true, juce::dontSendNotification);

    mainMenu.setSnapNo (n);
}

void OlvexAudioProcessorEditor::snapshotBarStateChanged()
{
    const bool open = ! isSnapshotBarClosed();
    snapshots.setVisible (open);

    // Laid out even when the size stays (the host may already have made the window this size).
    const auto before = getBounds();
    setSize (defaultWidth, open ? heightWithSnapshotBar : defaultHeight);

    if (getBounds() == before)
        resized();
}

void OlvexAudioProcessorEditor::toggleSnapshotBar()
{
    snapshots.setShouldBeOpened (isSnapshotBarClosed(), true);
}
