#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <dlfcn.h>

namespace
{
/** As a DAW does before it opens any display: Xlib made safe for threads (a plug-in may
    call Xlib from threads of its own), and X protocol errors tolerated instead of ending the
    process (JUCE asks for window-manager atoms that a bare Xvfb does not have). JUCE does both
    itself only in a standalone application. Xlib is looked up at run time, as JUCE does. */
void prepareXlibAsAHostWould()
{
    auto* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);

    if (x11 == nullptr)
        return;

    using InitThreads = int (*)();
    using ErrorHandler = int (*) (void*, void*);
    using SetErrorHandler = ErrorHandler (*) (ErrorHandler);

    if (auto initThreads = reinterpret_cast<InitThreads> (dlsym (x11, "XInitThreads")))
        initThreads();

    if (auto setErrorHandler = reinterpret_cast<SetErrorHandler> (dlsym (x11, "XSetErrorHandler")))
        setErrorHandler ([] (void*, void*) { return 0; });
}
}

// The test's main thread is JUCE's message thread, as JUCE's own message thread is inside a host.
int main (int argc, char** argv)
{
    prepareXlibAsAHostWould();
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
