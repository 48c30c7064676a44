// The VST 2 entry point the host calls: JUCE's, with steps of its own around it.
//
// Built into the VST 2 module itself (not the framework's library), where JUCE's entry point is
// compiled under another name (see cmake/KrPlugin.cmake).
//
// JUCE 7.0.5's client deletes itself on effClose under a MessageManagerLock. While any window
// of the module is open the host's GUI thread is the message thread, and it serves that lock
// only in its next effEditIdle: effClose on any other thread then waits for it, for ever if the
// GUI thread is waiting for the thread that closes (MusE closes on its audio thread while its
// GUI thread waits for it). So effClose on a thread other than the message thread never calls
// JUCE while a window is open. It cuts the instance off from the host at once (from then on
// JUCE's calls of the host callback reach nobody) and hands the deletion on:
// - with another instance's window open, to the host's GUI thread, which deletes it at the end
//   of its next call of the module (effEditIdle above all) as the message thread;
// - when every open window belongs to a closed instance (that GUI thread may never call
//   again), to a thread of the module's own, which takes those windows down in the GUI thread's
//   place and deletes the instances as JUCE does without a window, under the lock that JUCE's
//   own message thread serves once the windows are gone.
// With no window open, the closing thread deletes the instance as JUCE does, under the lock of
// JUCE's own message thread, unless the module is busy on another thread: then it hands it on.
// The module stays loaded once it has created an instance: a deletion handed on may run after
// the host has unloaded it. It must not run while the process exits, though: the static objects
// it uses (JUCE's, the module's) are destroyed then. So the exit waits, for a few seconds at
// most, until the module's thread has done what it can, and that thread starts nothing after.
// The host's main thread waits as it ends (glibc ends the exiting thread's thread_local objects
// before every exit handler and static destructor, those the deletions themselves construct
// included); for a host whose main thread never calls the module's GUI code, each closing handed
// on also registers an exit handler, after every static object the instance has used.
//
// GUI code of JUCE's never runs on two threads at once: the host's calls that run it (creating
// an instance, the window calls) and every deletion hold one lock of the module's, so JUCE's
// count of its users and the windows' shared look-and-feel change on one thread at a time. The
// closing thread only tries that lock, never waits for it.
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

#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <mutex>
#include <set>
#include <vector>

extern "C" AEffect* krJuceVSTPluginMain (audioMasterCallback audioMaster);

namespace
{
// Every instance has JUCE's one static dispatcher.
std::atomic<AEffectDispatcherProc> juceDispatcher { nullptr };

//==============================================================================
/** The host callback of one instance. JUCE's client calls the host through callHost, which
    finds the instance's link: once the host has closed the instance it calls nobody. */
struct HostLink
{
    std::atomic<AEffect*> effect { nullptr };
    std::atomic<audioMasterCallback> host { nullptr };
    std::atomic<bool> cut { false };
    HostLink* next = nullptr;
};

// Links are never freed: callHost walks them on any thread (the audio thread too) without a
// lock. A deleted instance's link serves the next new one. They change only under the GUI lock.
std::atomic<HostLink*> hostLinks { nullptr };

// The host of the instance being created: JUCE asks for the host's version before the
// instance exists, and the instance asks who the host is before the entry point returns.
std::atomic<audioMasterCallback> hostOfEffectBeingCreated { nullptr };

HostLink* findLink (AEffect* effect) noexcept
{
    for (auto* link = hostLinks.load (std::memory_order_acquire); link != nullptr; link = link->next)
        if (link->effect.load (std::memory_order_acquire) == effect)
            return link;

    return nullptr;
}

t_fstPtrInt VSTCALLBACK callHost (AEffect* effect, int opcode, int index, t_fstPtrInt value, void* const ptr, float opt)
{
    if (auto* link = effect != nullptr ? findLink (effect) : nullptr)
    {
        if (link->cut.load())
            return 0;

        return link->host.load() (effect, opcode, index, value, ptr, opt);
    }

    if (auto* host = hostOfEffectBeingCreated.load())
        return host (effect, opcode, index, value, ptr, opt);

    return 0;
}

void attachLink (AEffect* effect, audioMasterCallback host)
{
    for (auto* link = hostLinks.load(); link != nullptr; link = link->next)
    {
        if (link->effect.load() == nullptr)
        {
            link->host.store (host);
            link->cut.store (false);
            link->effect.store (effect, std::memory_order_release);
            return;
        }
    }

    auto* link = new HostLink;
    link->host.store (host);
    link->effect.store (effect);
    link->next = hostLinks.load();
    hostLinks.store (link, std::memory_order_release);
}

void cutLink (AEffect* effect)
{
    if (auto* link = findLink (effect))
        link->cut.store (true);
}

void detachLink (AEffect* effect)
{
    if (auto* link = findLink (effect))
        link->effect.store (nullptr, std::memory_order_release);
}

//==============================================================================
/** What the module shares between the threads that create, show and close instances. Never
    deleted: a closing may still run while the process exits. */
struct Closings
{
    // Held by whoever runs JUCE's GUI code on a host thread or deletes an instance.
    std::recursive_mutex guiLock;

    // The instances whose editor JUCE's client holds (effEditGetRect creates it, effEditOpen
    // shows it); under guiLock.
    std::set<AEffect*> effectsWithEditor;

    // Instances the host has closed and that wait for their deletion, and the closer's state.
    std::mutex pendingLock;
    std::condition_variable pendingChanged;
    std::vector<AEffect*> pending;
    bool closerWoken = false, closerRuns = false, closerBusy = false, processExits = false;
};

Closings& closings()
{
    static auto* c = new Closings();
    return *c;
}

bool isMessageThread()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}

/** Keeps the module mapped for the rest of the process: a deletion handed on may run after the
    host has unloaded it (glibc keeps a plain build anyway, for its unique symbols; the
    sanitizer builds would go at once). */
void keepModuleLoaded()
{
    static std::once_flag once;
    std::call_once (once, [] {
        Dl_info info {};

        if (dladdr (reinterpret_cast<void*> (&keepModuleLoaded), &info) != 0 && info.dli_fname != nullptr)
            dlopen (info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    });
}

//==============================================================================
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

/** Deletes the instance: JUCE's effClose, under the GUI lock. On the message thread the client
    takes the window down too; on any other thread JUCE's own message thread must be running
    (no window open), and serves the client's lock. */
void deleteEffect (AEffect* effect)
{
    auto& c = closings();
    const auto next = juceDispatcher.load();
    c.effectsWithEditor.erase (effect);

    if (isMessageThread())
        noteWhatClosingEnds ([&] { return next (effect, effClose, 0, 0, nullptr, 0.0f); });
    else
        next (effect, effClose, 0, 0, nullptr, 0.0f);

    detachLink (effect);
}

std::vector<AEffect*> pendingNow()
{
    auto& c = closings();
    const std::lock_guard<std::mutex> g (c.pendingLock);
    return c.pending;
}

void removePending (AEffect* effect)
{
    auto& c = closings();
    const std::lock_guard<std::mutex> g (c.pendingLock);
    c.pending.erase (std::remove (c.pending.begin(), c.pending.end(), effect), c.pending.end());
}

void wakeCloser();

/** The end of a host call that held the GUI lock: the message thread deletes what waits; on
    any other thread the closer is asked to look again (a window may have closed). */
void runPendingClosings()
{
    if (pendingNow().empty())
        return;

    if (! isMessageThread())
    {
        wakeCloser();
        return;
    }

    for (auto waiting = pendingNow(); ! waiting.empty(); waiting = pendingNow())
    {
        for (auto* effect : waiting)
        {
            removePending (effect);
            deleteEffect (effect);
        }
    }
}

/** At the process's exit: the closer finishes what it can do now, or what it is doing, before
    the static destructors run, and starts nothing after. Bounded: the closer may wait for a GUI
    lock that a stuck host thread holds. */
/** How deep the calling thread is in host calls that hold the GUI lock. */
thread_local int guiDepth = 0;

void waitForTheCloser()
{
    auto& c = closings();
    std::unique_lock<std::mutex> g (c.pendingLock);

    // An exit from inside a host call holds the GUI lock the closer would need: no use waiting.
    if (c.closerRuns && ! c.processExits && guiDepth == 0)
        c.pendingChanged.wait_for (g, std::chrono::seconds (5), [&] { return ! c.closerWoken && ! c.closerBusy; });

    c.processExits = true;
}

/** Waits for the closer when the host's main thread ends, which is the process's exit. */
struct MainThreadEnd
{
    ~MainThreadEnd()
    {
        if (gettid() == getpid())
            waitForTheCloser();
    }
};

thread_local MainThreadEnd mainThreadEnd;

/** A host call that may run JUCE's GUI code; at its end (the outermost one) deletes what the
    message thread may delete. */
class GuiSection
{
public:
    GuiSection()
    {
        // Made on the first call of each thread, so that the main thread's ends with it.
        (void) &mainThreadEnd;
        closings().guiLock.lock();
        ++guiDepth;
    }

    ~GuiSection()
    {
        if (guiDepth == 1)
            runPendingClosings();

        --guiDepth;
        closings().guiLock.unlock();
    }

    JUCE_DECLARE_NON_COPYABLE (GuiSection)
};

/** The closer's pass, holding the GUI lock: deletes the closed instances unless a live
    instance's window is open (the host's GUI thread deletes them then, in its next call). */
void closeWhatTheCloserMay()
{
    auto& editors = closings().effectsWithEditor;
    const auto closed = pendingNow();

    if (! editors.empty())
    {
        if (! std::all_of (editors.begin(), editors.end(), [&] (AEffect* e) {
                return std::find (closed.begin(), closed.end(), e) != closed.end();
            }))
            return;

        // Every open window belongs to a closed instance, and the host's GUI thread, the message
        // thread while they are open, idles nothing else: it may never call again. This thread
        // takes its place (the GUI lock keeps it out meanwhile) and takes the windows down as its
        // effEditClose would; once the last editor is gone, the client's own message thread runs
        // again and serves the client's lock.
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

        for (auto* effect : std::vector<AEffect*> (editors.begin(), editors.end()))
        {
            editors.erase (effect);
            closeEditor (effect, juceDispatcher.load(), true);
        }
    }

    for (auto* effect : closed)
    {
        removePending (effect);
        deleteEffect (effect);
    }
}

void* closerMain (void*)
{
    auto& c = closings();

    for (;;)
    {
        {
            std::unique_lock<std::mutex> g (c.pendingLock);
            c.pendingChanged.wait (g, [&] { return c.closerWoken && ! c.processExits; });
            c.closerWoken = false;
            c.closerBusy = true;
        }

        {
            const std::lock_guard<std::recursive_mutex> section (c.guiLock);
            closeWhatTheCloserMay();
        }

        // The last thing this thread touches: the process's exit may go on from here.
        const std::lock_guard<std::mutex> g (c.pendingLock);
        c.closerBusy = false;
        c.pendingChanged.notify_all();
    }

    return nullptr;
}

void wakeCloser()
{
    auto& c = closings();
    const std::lock_guard<std::mutex> g (c.pendingLock);
    c.closerWoken = true;

    if (! c.closerRuns)
    {
        // An ordinary thread, whatever the closing thread's scheduling (a host's real-time
        // audio thread).
        pthread_attr_t attributes;
        pthread_attr_init (&attributes);
        pthread_attr_setdetachstate (&attributes, PTHREAD_CREATE_DETACHED);
        pthread_attr_setinheritsched (&attributes, PTHREAD_EXPLICIT_SCHED);
        pthread_attr_setschedpolicy (&attributes, SCHED_OTHER);
        sched_param priority {};
        pthread_attr_setschedparam (&attributes, &priority);

        pthread_t thread;
        c.closerRuns = pthread_create (&thread, &attributes, closerMain, nullptr) == 0;
        pthread_attr_destroy (&attributes);

        if (c.closerRuns)
            pthread_setname_np (thread, "KR closer");
    }

    c.pendingChanged.notify_all();
}

/** effClose. On the message thread the instance goes at once, as in JUCE's client. On any
    other thread it is cut off from the host at once and deleted now only if no window is open
    and no other thread is in the module's GUI code; otherwise it is handed on. */
t_fstPtrInt closeEffect (AEffect* effect)
{
    if (isMessageThread())
    {
        const GuiSection section;

        // Still so with the lock held: no closer took the window from this thread meanwhile.
        if (isMessageThread())
        {
            deleteEffect (effect);
            return 1;
        }
    }

    cutLink (effect);
    auto& c = closings();

    if (c.guiLock.try_lock())
    {
        const bool noWindow = c.effectsWithEditor.empty();

        // JUCE's own message thread runs and serves the client's lock.
        if (noWindow)
            deleteEffect (effect);

        c.guiLock.unlock();

        if (noWindow)
            return 1;
    }

    // Registered after every static object the instance has used, for a host whose main thread
    // never called the GUI code: it runs before their destructors.
    std::atexit (waitForTheCloser);

    {
        const std::lock_guard<std::mutex> g (c.pendingLock);
        c.pending.push_back (effect);
    }

    wakeCloser();
    return 1;
}

t_fstPtrInt dispatch (AEffect* effect, int opcode, int index, t_fstPtrInt value, void* const ptr, float opt)
{
    const auto next = juceDispatcher.load();

    switch (opcode)
    {
        case effEditGetRect:
        {
            // The client creates the editor here, and holds the host's GUI thread as the
            // message thread from now on.
            const GuiSection section;
            const auto result = next (effect, opcode, index, value, ptr, opt);

            if (result != 0)
                closings().effectsWithEditor.insert (effect);

            return result;
        }

        case effEditOpen:
        {
            const GuiSection section;

            // The client dismisses every menu here too, and may end what is modal.
            const auto result = noteWhatClosingEnds ([&] { return next (effect, opcode, index, value, ptr, opt); });

            if (result != 0)
                closings().effectsWithEditor.insert (effect);
            else
                closings().effectsWithEditor.erase (effect);

            return result;
        }

        case effEditClose:
        {
            const GuiSection section;
            return closeEditor (effect, next, closings().effectsWithEditor.erase (effect) > 0);
        }

        case effClose:
            return closeEffect (effect);

        case effEditIdle:
        {
            const GuiSection section;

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

/** The number of instances the module holds, closed ones not yet deleted included. */
extern "C" __attribute__ ((visibility ("default"))) int krVst2LiveEffects();

extern "C" __attribute__ ((visibility ("default"))) int krVst2LiveEffects()
{
    int count = 0;

    for (auto* link = hostLinks.load (std::memory_order_acquire); link != nullptr; link = link->next)
        count += link->effect.load (std::memory_order_acquire) != nullptr ? 1 : 0;

    return count;
}

extern "C" __attribute__ ((visibility ("default"))) AEffect* VSTPluginMain (audioMasterCallback audioMaster);

extern "C" __attribute__ ((visibility ("default"))) AEffect* VSTPluginMain (audioMasterCallback audioMaster)
{
    keepModuleLoaded();
    const GuiSection section;

    hostOfEffectBeingCreated.store (audioMaster);
    auto* effect = krJuceVSTPluginMain (callHost);

    if (effect != nullptr)
        attachLink (effect, audioMaster);

    hostOfEffectBeingCreated.store (nullptr);

    if (effect != nullptr && effect->dispatcher != nullptr && effect->dispatcher != dispatch)
    {
        juceDispatcher.store (effect->dispatcher);
        effect->dispatcher = dispatch;
    }

    return effect;
}
