/*
 * Builds the bar's buttons, lays them out from the bar's height and keeps the snapshot number. The
 * owned buttons are added in ButtonIndex order, so that getButton can index them. Clicks go to the
 * virtual operations or to the owner's callbacks, and lookAndFeelChanged recolours every button
 * from MainMenuColours.
 */
#include "KrMainMenu.h"
#include "MenuBarIcons.h"

KrMainMenu::KrMainMenu (juce::Typeface::Ptr textTypeface)
    : snapshotLabel (textTypeface), snapNoLabel (textTypeface)
{
    auto addShape = [this] (juce::Path icon) {
        auto* b = new MenuBarShapeButton();
        buttons.add (b);
        b->setShape (icon);
    };

    auto addText = [this, textTypeface] (const char* text) {
        auto* b = new MenuBarTextButton (textTypeface);
        buttons.add (b);
        b->text = text;
    };

    // The order of adding must match ButtonIndex (menu 0 through reset 5), or getButton returns
    // the wrong button.
    addShape (MenuBarIcons::menu());
    addShape (MenuBarIcons::undo());
    addShape (MenuBarIcons::redo());
    addText ("Copy");
    addText ("Paste");
    addText ("Reset");

    // Added last, so it sits at usbButton (6), where getUsbButton casts it back to
    // MenuBarUsbButton.
    auto* usb = new MenuBarUsbButton();
    buttons.add (usb);
    usb->setShape (MenuBarIcons::usb());

    snapshotLabel.text = "Snapshot:";
    previousButton.setShape (MenuBarIcons::previousSnapshot());
    nextButton.setShape (MenuBarIcons::nextSnapshot());

    for (auto* b : buttons)
        addAndMakeVisible (b);

    for (auto* b : { static_cast<juce::Component*> (&snapshotLabel), static_cast<juce::Component*> (&previousButton),
                     static_cast<juce::Component*> (&nextButton), static_cast<juce::Component*> (&snapNoLabel) })
        addAndMakeVisible (b);

    snapshotLabel.onClick = [this] {
        if (onSnapshotsButtonClicked)
            onSnapshotsButtonClicked();
    };

    getButton (menuButton).onClick = [this] { openMenu(); };
    getButton (usbButton).onClick = [this] { openDeviceSelector(); };
    previousButton.onClick = [this] { stepSnapNo (-1); };
    nextButton.onClick = [this] { stepSnapNo (1); };

    // Gives the initial colours, since nothing has changed the look and feel yet.
    lookAndFeelChanged();
}

KrMainMenu::~KrMainMenu() = default;

void KrMainMenu::lookAndFeelChanged()
{
    const MainMenuColours c;
    backgroundTopColour = c.backgroundTop;
    backgroundBottomColour = c.backgroundBottom;

    for (auto* b : buttons)
        b->setColours (c);

    // These members are called through the qualified base setColours, not through any override.
    for (auto* b : { static_cast<MenuBarButton*> (&snapshotLabel), static_cast<MenuBarButton*> (&previousButton),
                     static_cast<MenuBarButton*> (&snapNoLabel), static_cast<MenuBarButton*> (&nextButton) })
        b->MenuBarButton::setColours (c);

    repaint();
}

void KrMainMenu::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    g.setGradientFill (juce::ColourGradient (backgroundTopColour, 0.0f, 0.0f, backgroundBottomColour, 0.0f, h, false));
    g.fillAll();
    g.setColour (juce::Colours::black);
    g.drawLine (0.0f, h, w, h, 1.0f);
}

void KrMainMenu::resized()
{
    const int W = getWidth(), H = getHeight();
    const float h = (float) H;
    // gap is 0.8 h, text height c is 0.6 h and pad is the rest of the height, added to each text
    // width. For example, H = 30 gives a gap of 24, c of 18 and pad of 12.
    const int gap = juce::roundToInt (h * 0.8f);
    const float c = h * 0.6f;
    const int pad = H - juce::roundToInt (c);

    auto& copy = getButton (copyButton);
    auto& paste = getButton (pasteButton);
    auto& reset = getButton (resetButton);
    const int tS = snapshotLabel.getContentWidthForHeight (c);
    const int tC = copy.getContentWidthForHeight (c);
    const int tP = paste.getContentWidthForHeight (c);
    const int tR = reset.getContentWidthForHeight (c);

    // The group from undo to "Reset" is centred: D is the room left beside it.
    const int D = (int) ((float) (int) ((float) W - 2.0f * h) - (float) (tS + gap + pad) - 3.0f * h)
        - 3 * pad - (tC + 2 * gap + tP + tR);
    // Example: W 800, H 30, tS 60, tC 40, tP 45, tR 45. This gives 740 − 96 − 90 − 36 − 178 = 340,
    // so undo starts at x0 = 170.
    const int x0 = D / 2;

    // place returns the button's right edge, so the calls below chain from left to right.
    auto place = [] (MenuBarButton& b, int x, int width, int height, float content) {
        b.setBounds (x, 0, width, height);
        b.setContentHeight (content);
        return x + width;
    };

    // The menu button is pinned at the left edge, outside the centred group.
    place (getButton (menuButton), 0, H, H, 0.7f * h);
    int x = place (getButton (undoButton), x0, H, H, 0.75f * h);
    x = place (getButton (redoButton), x, H, H, 0.75f * h);
    x = place (snapshotLabel, x + gap, tS + pad, H, c);
    x = place (previousButton, x, H, H, 0.4f * h);
    x = place (snapNoLabel, x, H, H, c);
    x = place (nextButton, x, H, H, 0.4f * h);
    x = place (copy, x + gap, tC + pad, H, c);
    x = place (paste, x, tP + pad, H, c);
    place (reset, x + gap, tR + pad, H, c);
    // The USB button is a full-height square starting 1.2 h from the right edge, with its icon as
    // tall as the bar.
    place (getButton (usbButton), (int) ((float) W - 1.2f * h), H, H, h);

    repaint();
}

void KrMainMenu::setSnapNo (int n)
{
    // The number is stored as 0..31 and shown as 1..32.
    snapNo = juce::jlimit (0, 31, n);
    snapNoLabel.text = juce::String (snapNo + 1);
    snapNoLabel.repaint();
}

void KrMainMenu::stepSnapNo (int delta)
{
    // At either end the clamp keeps the number, and the callback still receives it. For example,
    // 31 + 1 reports 31.
    setSnapNo (snapNo + delta);

    if (onSnapNoChanged)
        onSnapNoChanged (snapNo);
}
