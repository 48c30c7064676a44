#pragma once

#include <kr_core/kr_core.h>
#include <kr_gui/kr_gui.h>

/** The file a preset chosen under this name is written to: ".krrp" replaces any other
    extension, and a name without one gets it. */
juce::File presetFileFor (const juce::File& chosen);

/** A message box of the preset commands: a failure to tell (one button, which Return and
    Escape press; the answer is 0) or a question (the first button and Return answer 1, the
    second and Escape 0, as does a box ended from outside). Modal in a window of its own, for
    the plug-in window that asked only (other windows keep working), deleted when dismissed. */
class PresetMessageBox : public KrWindowModal<juce::AlertWindow>
{
public:
    /** Opens the box centred over `over` (or the screen). `window` is the plug-in's window
        that asked, or none: the box takes its look, and its keys while open. onAnswer may be
        empty. */
    static PresetMessageBox* open (const juce::String& title, const juce::String& message, juce::MessageBoxIconType icon,
                                   const juce::StringArray& buttons, juce::Component* over, juce::Component* window,
                                   std::function<void (int)> onAnswer);

private:
    PresetMessageBox (const juce::String& title, const juce::String& message, juce::MessageBoxIconType icon,
                      juce::Component* over, juce::Component* window, const juce::StringArray& buttons);
};

/** What the dialog box shows, made before it (the box holds a reference to the browser). */
struct PresetBrowserParts
{
    PresetBrowserParts (int flags, const juce::File& start);

    juce::WildcardFileFilter filter;
    juce::FileBrowserComponent browser;
};

/** The preset file dialog: JUCE's own file browser in its dialog box, built here rather than
    by juce::FileChooser (whose system dialog or own box could not do the following):
    - the file box has the keys from the start, and Escape there cancels;
    - Save lists the folder's presets beside its folders, and before it closes asks whether to
      replace the file that will be written (presetFileFor the name typed, whatever extension
      was typed); "Cancel" there leaves the dialog open;
    - Return on a typed path that names no folder (a/b, /x/y.krrp) takes that file at once, as
      Return on a plain name does, instead of only moving to its folder;
    - it blocks only the plug-in window that asked: other windows keep working meanwhile. */
class PresetFileDialog : private PresetBrowserParts,
                         public KrWindowModal<juce::FileChooserDialogBox>
{
public:
    /** flags: juce::FileBrowserComponent's (save or open mode, files, warnAboutOverwriting).
        window: the plug-in's window that asked, or none. */
    PresetFileDialog (const juce::String& title, int flags, const juce::File& start, juce::Component* window);
    ~PresetFileDialog() override;

    /** Centred on the screen, modal, the file box focused. onFinished runs once the dialog has
        left its modal state (not when it is deleted before), with the chosen file or none. */
    void open (std::function<void (const juce::File&)> onFinished);

    /** The file named in the folder shown, or that folder: where the dialog would open again. */
    juce::File whereItIs() const;

private:
    juce::TextEditor* fileBox();
    juce::Button* buttonFor (const juce::KeyPress& key);
    void okPressed();
    void answeredReplace (int answer);
    void returnInFileBox();

    const bool asksBeforeReplacing;
    juce::Component::SafePointer<juce::Component> window;
    juce::Component::SafePointer<juce::Component> question;
    std::function<void()> browserReturn;

    /** The file box's text as each Return was pressed: the box tells of Return later, when keys
        typed after it may have changed its text. */
    struct ReturnWatcher : juce::KeyListener
    {
        bool keyPressed (const juce::KeyPress& key, juce::Component* box) override;
        std::deque<juce::String> texts;
    } textsAtReturn;
};
