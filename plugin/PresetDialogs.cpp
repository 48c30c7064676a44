// The preset commands' file dialog and message boxes.

#include "PresetDialogs.h"
#include <kr_gui/kr_gui.h>

juce::File presetFileFor (const juce::File& chosen)
{
    return chosen.withFileExtension (".krrp");
}

PresetMessageBox::PresetMessageBox (const juce::String& title, const juce::String& message, juce::MessageBoxIconType icon,
                                    juce::Component* over, juce::Component* window, const juce::StringArray& buttons)
    : KrWindowModal (window, title, message, icon, over)
{
    if (window != nullptr)
        setLookAndFeel (&window->getLookAndFeel());

    const juce::KeyPress returnKey (juce::KeyPress::returnKey), escapeKey (juce::KeyPress::escapeKey);

    if (buttons.size() == 1)
    {
        addButton (buttons[0], 0, escapeKey, returnKey);
    }
    else
    {
        addButton (buttons[0], 1, returnKey);
        addButton (buttons[1], 0, escapeKey);
    }
}

PresetMessageBox* PresetMessageBox::open (const juce::String& title, const juce::String& message, juce::MessageBoxIconType icon,
                                          const juce::StringArray& buttons, juce::Component* over, juce::Component* window,
                                          std::function<void (int)> onAnswer)
{
    auto* box = new PresetMessageBox (title, message, icon, over, window, buttons);
    box->enterModalState (true, onAnswer != nullptr ? juce::ModalCallbackFunction::create (std::move (onAnswer)) : nullptr, true);

    if (window != nullptr)
        KrHostKeys::opened (*box, *window);

    return box;
}

PresetBrowserParts::PresetBrowserParts (int flags, const juce::File& start)
    : filter ("*.krrp", {}, "Presets"),
      // The overwrite question is the dialog's own; files are listed in both modes.
      browser ((flags & ~juce::FileBrowserComponent::warnAboutOverwriting) | juce::FileBrowserComponent::canSelectFiles, start, &filter,
               nullptr)
{
}

PresetFileDialog::PresetFileDialog (const juce::String& title, int flags, const juce::File& start, juce::Component* windowThatAsked)
    : PresetBrowserParts (flags, start),
      KrWindowModal (windowThatAsked, title, juce::String(), browser, false, browser.findColour (juce::AlertWindow::backgroundColourId),
                     nullptr),
      asksBeforeReplacing ((flags & juce::FileBrowserComponent::saveMode) != 0 && (flags & juce::FileBrowserComponent::warnAboutOverwriting) != 0),
      window (windowThatAsked)
{
    // Return in the file box and a double click on a file end in a click of the dialog's Save or
    // Open button, which is ours from here on.
    if (auto* ok = buttonFor (juce::KeyPress (juce::KeyPress::returnKey)))
        ok->onClick = [this] { okPressed(); };

    if (auto* box = fileBox())
    {
        browserReturn = box->onReturnKey;
        box->onReturnKey = [this] { returnInFileBox(); };
        box->addKeyListener (&textsAtReturn);

        // The file box keeps Escape to itself; the dialog's Cancel answers it everywhere else.
        juce::Component::SafePointer<juce::Button> cancel (buttonFor (juce::KeyPress (juce::KeyPress::escapeKey)));
        box->onEscapeKey = [cancel] {
            if (auto* b = cancel.getComponent())
                b->triggerClick();
        };

        // The framework gives the focus to the dialog itself, where a name typed at once was
        // lost and Return took the folder shown: whenever the dialog's window gains the focus
        // (now, or once a window manager has shown it), it goes on to the file box.
        setWantsKeyboardFocus (false);
        box->setExplicitFocusOrder (1);
    }
}

PresetFileDialog::~PresetFileDialog()
{
    if (auto* box = fileBox())
        box->removeKeyListener (&textsAtReturn);

    delete question.getComponent();
}

void PresetFileDialog::open (std::function<void (const juce::File&)> onFinished)
{
    centreWithDefaultSize (nullptr);

    // The dialog may be deleted before its modal state's end is told; then nothing is chosen.
    juce::Component::SafePointer<PresetFileDialog> safeThis (this);
    enterModalState (true, juce::ModalCallbackFunction::create ([safeThis, onFinished] (int result) {
                         if (auto* dialog = safeThis.getComponent())
                             onFinished (result != 0 ? dialog->browser.getSelectedFile (0) : juce::File());
                     }),
                     false);

    if (auto* box = fileBox())
        box->grabKeyboardFocus();

    if (auto* w = window.getComponent())
        KrHostKeys::opened (*this, *w);
}

juce::File PresetFileDialog::whereItIs() const
{
    const auto file = browser.getSelectedFile (0);
    return file != juce::File() && ! file.isDirectory() ? file : browser.getRoot();
}

juce::TextEditor* PresetFileDialog::fileBox()
{
    for (auto* child : browser.getChildren())
        if (auto* box = dynamic_cast<juce::TextEditor*> (child))
            return box;

    return nullptr;
}

juce::Button* PresetFileDialog::buttonFor (const juce::KeyPress& key)
{
    std::function<juce::Button* (juce::Component&)> find = [&] (juce::Component& c) -> juce::Button* {
        if (auto* b = dynamic_cast<juce::Button*> (&c); b != nullptr && b->isRegisteredForShortcut (key))
            return b;

        for (auto* child : c.getChildren())
            if (auto* b = find (*child))
                return b;

        return nullptr;
    };

    return find (*this);
}

void PresetFileDialog::okPressed()
{
    // Each Return queues a click of the button: one typed before the question shows finds it open.
    if (question != nullptr)
        return;

    if (asksBeforeReplacing)
    {
        const auto target = presetFileFor (browser.getSelectedFile (0));

        if (target.existsAsFile())
        {
            juce::Component::SafePointer<PresetFileDialog> safeThis (this);
            question = PresetMessageBox::open ("File already exists",
                                               "There's already a file called:\n" + target.getFullPathName()
                                                   + "\n\nAre you sure you want to overwrite it?",
                                               juce::MessageBoxIconType::WarningIcon, { "Overwrite", "Cancel" }, this,
                                               window.getComponent(), [safeThis] (int answer) {
                                                   if (auto* dialog = safeThis.getComponent())
                                                       dialog->answeredReplace (answer);
                                               });
            return;
        }
    }

    exitModalState (1);
}

void PresetFileDialog::answeredReplace (int answer)
{
    question = nullptr;

    // Ended with everything modal by a window's closing, the dialog goes too.
    if (! isCurrentlyModal (false))
        return;

    if (answer != 0)
    {
        exitModalState (1);
        return;
    }

    // The name stays for the user to change, with the keys.
    toFront (true);

    if (auto* box = fileBox())
        box->grabKeyboardFocus();
}

bool PresetFileDialog::ReturnWatcher::keyPressed (const juce::KeyPress& key, juce::Component* box)
{
    if (auto* editor = dynamic_cast<juce::TextEditor*> (box); editor != nullptr && key == juce::KeyPress::returnKey)
        texts.push_back (editor->getText());

    return false;
}

void PresetFileDialog::returnInFileBox()
{
    const auto separator = juce::File::getSeparatorChar();
    auto& texts = textsAtReturn.texts;
    const auto typed = texts.empty() ? fileBox()->getText() : texts.front();

    if (! texts.empty())
        texts.pop_front();
    const bool typedAPath = typed.containsChar (separator) && ! typed.endsWithChar (separator);

    // The browser's own: a name is taken, a folder's path shown, a file's path split into its
    // folder (shown) and its name (in the box).
    browserReturn();

    if (! typedAPath || ! isCurrentlyModal (false))
        return;

    const auto file = browser.getSelectedFile (0);

    if (! file.isDirectory() && (browser.isSaveMode() || file.existsAsFile()))
        okPressed();
}
