#pragma once

#include <juce_graphics/juce_graphics.h>

/** The menu bar's icons, single filled outlines with non-zero winding, in their own coordinates. */
namespace MenuBarIcons
{
juce::Path menu();
juce::Path undo();
juce::Path redo();
juce::Path previousSnapshot();
juce::Path nextSnapshot();
juce::Path usb();
}
