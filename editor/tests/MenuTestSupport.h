#pragma once

#include <gtest/gtest.h>
#include "editor/MainMenu.h"
#include "support/MessagePump.h"

namespace menutest
{
/** Records the commands an instance delivers; takes them all unless told otherwise, so that no
    fallback (a file chooser, a reset) runs in a test. */
struct CommandRecorder : CommandListener
{
    bool commandListenerCallback (KrCommand* command) override
    {
        ids.push_back (command->id.toString());
        return takeAll;
    }

    std::vector<juce::String> ids;
    bool takeAll = true;
};

/** Delivers what the instance has queued. */
inline void deliverCommands (OlvexPluginInstance& plugin)
{
    krtest::pumpUntil ([&] { return plugin.getNumQueuedCommands() == 0; });
    krtest::pumpPending();
}

/** A press and release of one mouse button in the middle of the component. */
inline void clickWith (juce::Component& c, juce::ModifierKeys::Flags button)
{
    const juce::ModifierKeys mods (button);
    const juce::Point<float> centre ((float) c.getWidth() / 2.0f, (float) c.getHeight() / 2.0f);
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), centre, mods, 0.0f, 0.0f, 0.0f, 0.0f,
                              0.0f, &c, &c, now, centre, now, 1, false);
    c.mouseDown (e);
    c.mouseUp (e);
}

/** The component painted over opaque black, so that partly covered pixels keep their true colour. */
inline juce::Image renderOnBlack (juce::Component& c)
{
    juce::Image image (juce::Image::RGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true,
                       juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (juce::Colours::black);
    c.paintEntireComponent (g, false);
    return image;
}

/** A pop-up menu the bar asked to show, recorded instead of opened. */
struct ShownPopUp
{
    juce::PopupMenu* menu;
    juce::Component* target;
    std::function<void (int)> closed;
};

/** The bar's pop-ups are recorded, not shown: no window opens, and each stays "open" until
    the test calls its closed callback. */
inline void recordPopUps (MainMenu& bar, std::vector<ShownPopUp>& shown)
{
    bar.showPopUp = [&shown] (juce::PopupMenu& m, const juce::PopupMenu::Options& o, std::function<void (int)> closed) {
        shown.push_back ({ &m, o.getTargetComponent(), std::move (closed) });
    };
}

/** The items of a pop-up menu, in order. */
inline std::vector<const juce::PopupMenu::Item*> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<const juce::PopupMenu::Item*> items;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        items.push_back (&it.getItem());

    return items;
}
}
