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
//
// Closing one window, the client also dismisses every pop-up menu of the process and ends what
// is modal, the other windows' menus and boxes included; and while something is modal it puts
// the editor's deletion off to a timer tick of its own, which would end the next modal thing.
// So the entry point ends what is modal itself, before the client looks, and notes it: the
// other windows' menus and boxes then open again (KrWindowClosings).
//
// After each idle call, the windows' keys are set for what that call opened or closed
// (KrHostKeys).

// This file defines the name the build gives JUCE's entry point a new name for.
#undef VSTPluginMain

#include <juce_events/juce_events.h>
#include <kr_gui/kr_gui.h>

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

/** Returns whether the effect's window was open before. */
bool setEditorOpen (AEffect* effect, bool isOpen)
{
    const std::lock_guard<std::mutex> g (editorsLock);

    if (isOpen)
        return ! effectsWithEditor.insert (effect).second;

    return effectsWithEditor.erase (effect) > 0;
}

/** True when this effect's window was open and no other instance of the module has one: the
    GUI thread then idles none of them, and nothing else of JUCE's runs on it meanwhile. */
bool takeOnlyOpenEditor (AEffect* effect)
{
    const std::lock_guard<std::mutex> g (editorsLock);
    return effectsWithEditor.erase (effect) > 0 && effectsWithEditor.empty();
}

/** Calls the client for a closing that ends what is modal in the process (on the message
    thread), and notes what it ended. */
template <typename Call>
t_fstPtrInt noteWhatClosingEnds (Call&& call)
{
    const auto before = KrWindowClosings::modalNow();
    const auto result = call();
    KrWindowClosings::noteEnded (before);
    return result;
}

t_fstPtrInt closeEditor (AEffect* effect, AEffectDispatcherProc next, bool wasOpen)
{
    const auto before = KrWindowClosings::modalNow();

    // The client would end the top-most of them and put the editor's deletion off to a tick
    // of its own timer, which ends the next one (a box that opened again, for example) and
    // dismisses every menu once more: it finds none, and deletes the editor now.
    if (wasOpen)
        for (auto* c : before)
            c->exitModalState (0);

    const auto result = next (effect, effEditClose, 0, 0, nullptr, 0.0f);
    KrWindowClosings::noteEnded (before);
    return result;
}

t_fstPtrInt dispatch (AEffect* effect, int opcode, int index, t_fstPtrInt value, void* const ptr, float opt)
{
    const auto next = juceDispatcher.load();

    switch (opcode)
    {
        case effEditOpen:
        {
            // The client dismisses every menu here too, and may end what is modal.
            const auto result = noteWhatClosingEnds ([&] { return next (effect, opcode, index, value, ptr, opt); });
            setEditorOpen (effect, result != 0);
            return result;
        }

        case effEditClose:
            return closeEditor (effect, next, setEditorOpen (effect, false));

        case effClose:
            // With another instance's window open, the GUI thread goes on idling that one, which
            // serves JUCE's lock in its next call: it is left to do so.
            if (takeOnlyOpenEditor (effect))
            {
                auto* mm = juce::MessageManager::getInstance();

                if (! mm->isThisTheMessageThread())
                {
                    mm->setCurrentThreadAsMessageThread();
                    closeEditor (effect, next, true);
                }
            }

            if (auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm != nullptr && mm->isThisTheMessageThread())
            {
                setEditorOpen (effect, false);
                return noteWhatClosingEnds ([&] { return next (effect, opcode, index, value, ptr, opt); });
            }

            return next (effect, opcode, index, value, ptr, opt);

        case effEditIdle:
        {
            // The menus, boxes and dialogs this call's events and messages opened or closed
            // decide where the window's keys go from now on.
            const auto result = next (effect, opcode, index, value, ptr, opt);
            KrHostKeys::afterIdle();
            return result;
        }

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
