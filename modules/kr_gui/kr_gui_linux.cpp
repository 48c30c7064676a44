// The framework's pieces that speak to the X server through JUCE's own connection and lock.
// A unit of its own: the X headers (and their macros) stay out of the module's other code.

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "kr_gui.h"

#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include "utils/KrHostKeys.cpp"
