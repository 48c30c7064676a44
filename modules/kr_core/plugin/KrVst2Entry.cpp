// The VST 2 entry point the host calls: JUCE's, with one step of its own in front of effClose.
//
// Built into the VST 2 module itself (not the framework's library), where JUCE's entry point is
// compiled under another name (see cmake/KrPlugin.cmake).
//
// JUCE 7.0.5's client deletes itself on effClose under a MessageManagerLock. While the window
// is open the host's GUI thread is the message thread, and it serves that lock only in its next
// effEditIdle: effClose on any other thread then waits for it, for ever if the GUI thread is
// joining the thread that closes. So when effClose arrives on another thread with the window
// still open, that thread takes the window down first, as the GUI thread's effEditClose would:
// it becomes the message thread for the moment (the GUI thread is not serving it), and once the
// editor is gone the client's own message thread runs again and serves the lock at once.

// This file defines the name the build gives JUCE's entry point a new name for.
#undef VSTPluginMain

#include <juce_events/juce_events.h>

#define FST2VST 1
#include <pluginterfaces/fst/fst.h>

#include <mutex>
#include <set>

extern "C" AEffect* krJuceVSTPluginMain (audioMasterCallback audioMaster);

namespace
{
// Every instance has JUCE's one static dispatcher.
std::atomic<AEffectDispatcherProc> juceDispatcher { nullptr };

std::mutex editorsLock;
std::set<AEffect*> effectsWithEditor;

void setEditorOpen (AEffect* effect, bool isOpen)
{
    const std::lock_guard<std::mutex> g (editorsLock);

    if (isOpen)
        effectsWithEditor.insert (effect);
    else
        effectsWithEditor.erase (effect);
}

/** True when this effect's window was open and no other instance of the module has one: the
    GUI thread then idles none of them, and nothing else of JUCE's runs on it meanwhile. */
bool takeOnlyOpenEditor (AEffect* effect)
{
    const std::lock_guard<std::mutex> g (editorsLock);
    return effectsWithEditor.erase (effect) > 0 && effectsWithEditor.empty();
}

t_fstPtrInt dispatch (AEffect* effect, int opcode, int index, t_fstPtrInt value, void* const ptr, float opt)
{
    const auto next = juceDispatcher.load();

    switch (opcode)
    {
        case effEditOpen:
        {
            const auto result = next (effect, opcode, index, value, ptr, opt);
            setEditorOpen (effect, result != 0);
            return result;
        }

        case effEditClose:
            setEditorOpen (effect, false);
            return next (effect, opcode, index, value, ptr, opt);

        case effClose:
            // With another instance's window open, the GUI thread goes on idling that one, which
            // serves JUCE's lock in its next call: it is left to do so.
            if (takeOnlyOpenEditor (effect))
            {
                auto* mm = juce::MessageManager::getInstance();

                if (! mm->isThisTheMessageThread())
                {
                    mm->setCurrentThreadAsMessageThread();
                    next (effect, effEditClose, 0, 0, nullptr, 0.0f);
                }
            }

            return next (effect, opcode, index, value, ptr, opt);

        default:
            return next (effect, opcode, index, value, ptr, opt);
    }
}
}

extern "C" __attribute__ ((visibility ("default"))) AEffect* VSTPluginMain (audioMasterCallback audioMaster);

extern "C" __attribute__ ((visibility ("default"))) AEffect* VSTPluginMain (audioMasterCallback audioMaster)
{
    auto* effect = krJuceVSTPluginMain (audioMaster);

    if (effect != nullptr && effect->dispatcher != nullptr && effect->dispatcher != dispatch)
    {
        juceDispatcher.store (effect->dispatcher);
        effect->dispatcher = dispatch;
    }

    return effect;
}
