#pragma once

#include "MenuBarShapeButton.h"
#include "MenuBarTextButton.h"
#include "MenuBarUsbButton.h"
#include <functional>

/** The menu bar along the top of the window: menu, undo, redo, the snapshot group ("Snapshot:",
    previous, number, next), Copy, Paste, Reset and, at the right edge, the USB button.

    It lays the buttons out and keeps the snapshot number; what the menu, the USB button and the
    pop-ups do is the product's, through the three virtual operations. */
class KrMainMenu : public juce::Component
{
public:
    enum ButtonIndex
    {
        menuButton = 0,
        undoButton,
        redoButton,
        copyButton,
        pasteButton,
        resetButton,
        usbButton
    };

    /** textTypeface: the bold typeface of the bar's texts, the product's own; none gives the
        framework's default sans-serif. */
    explicit KrMainMenu (juce::Typeface::Ptr textTypeface = nullptr);
    ~KrMainMenu() override;

    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    virtual void openMenu() {}
    virtual void menuClosed (int /*result*/) {}
    virtual void openDeviceSelector() {}

    /** Shows snapshot n (clamped to 0..31) as n + 1, calling nothing back. */
    void setSnapNo (int n);

    MenuBarButton& getButton (int index) const { return *buttons.getUnchecked (index); }
    MenuBarUsbButton& getUsbButton() const { return static_cast<MenuBarUsbButton&> (getButton (usbButton)); }

    /** An arrow changed the snapshot number (0..31), called even when it stayed. */
    std::function<void (int)> onSnapNoChanged;
    /** The "Snapshot:" label was clicked: the owner toggles the snapshot bar. */
    std::function<void()> onSnapshotsButtonClicked;

    juce::Colour backgroundTopColour, backgroundBottomColour;
    juce::OwnedArray<MenuBarButton> buttons;
    MenuBarTextButton snapshotLabel;
    MenuBarShapeButton previousButton;
    MenuBarTextButton snapNoLabel;
    MenuBarShapeButton nextButton;

private:
    void stepSnapNo (int delta);

    int snapNo = 0;

    JUCE_DECLARE_NON_COPYABLE (KrMainMenu)
};
