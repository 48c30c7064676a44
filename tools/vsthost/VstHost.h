#pragma once

// A small VST 2 host: loads a plug-in .so through VSTPluginMain as a DAW does, answers the
// host callbacks and records what the plug-in tells the host.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct AEffect;

namespace vsthost
{
/** What the plug-in reported through the host callback. */
struct HostEvent
{
    enum Kind
    {
        automate,
        beginEdit,
        endEdit
    };
    Kind kind;
    int index;
    float value;
    /** The thread that made the host callback. */
    std::thread::id thread = std::this_thread::get_id();
};

class Library
{
public:
    explicit Library (const std::string& path);
    ~Library();

    bool isOpen() const { return handle != nullptr; }
    const std::string& getError() const { return error; }
    void* getEntryPoint() const { return entry; }

    /** How many instances the module holds, closed ones not yet deleted included (the
        framework's entry point counts them); -1 when the module does not say. */
    int liveEffects() const;

private:
    void* handle = nullptr;
    void* entry = nullptr;
    int (*liveEffectCount)() = nullptr;
    std::string error;
};

/** Who the host says it is (audioMasterGetVendorString, audioMasterGetProductString). */
struct Identity
{
    std::string vendor = "Korrin test";
    std::string product = "kr-vsthost";

    /** What Ardour answers (libs/ardour/session_vst.cc), whatever its program name. */
    static Identity ardour() { return { "Linux Audio Systems", "Ardour" }; }
};

class Plugin
{
public:
    /** Creates an effect with the library's entry point and opens it (effOpen). */
    explicit Plugin (const Library& library, Identity identity = {});
    /** Closes the editor if it is open (effEditClose), then the effect (effClose). */
    ~Plugin();

    /** Closes the effect (effClose) as hosts do that never close the window first: an open
        editor is left for the plug-in to delete. The object is then empty (isLoaded false). */
    void closeLeavingEditorOpen();

    bool isLoaded() const { return effect != nullptr; }
    AEffect* getEffect() const { return effect; }

    long long dispatch (int opcode, int index = 0, long long value = 0, void* ptr = nullptr, float opt = 0.0f);

    std::string getString (int opcode, int index = 0);
    std::string getParamName (int index) { return getString (8, index); }
    std::string getParamDisplay (int index) { return getString (7, index); }
    std::string getParamLabel (int index) { return getString (6, index); }
    std::string getEffectName() { return getString (45); }
    std::string getVendorString() { return getString (47); }
    std::string getProductString() { return getString (48); }

    void setParameter (int index, float value);
    float getParameter (int index);

    /** effString2Parameter: the plug-in parses the text; false when it declined. */
    bool setParameterFromText (int index, const std::string& text);

    /** One block. Blocks from several threads (a test's audio thread and settle()) take turns,
        as a host's never overlap for one instance. */
    void processReplacing (float** inputs, float** outputs, int numSamples);

    std::vector<unsigned char> getChunk (bool programOnly = false);
    void setChunk (const std::vector<unsigned char>& data, bool programOnly = false);

    /** The editor, inside an X11 window the host creates; idle() pumps it. */
    bool openEditor (unsigned long parentWindow);
    void closeEditor();
    bool getEditorRect (int& width, int& height);
    void idle();

    /** Runs every message the plug-in has posted so far on this thread, and returns when they
        have run. It is effEditIdle, which JUCE's Linux client serves with or without an editor:
        it stops the plug-in's own message thread, dispatches the queue here, then restarts it.
        A test that checks that nothing follows a call (no automation, no recall) calls this
        first, instead of waiting a while. */
    void runPendingMessages() { idle(); }

    /** runPendingMessages(), then one block of silence: the plug-in tells the host of its changes
        at the start of a block, so afterwards the host has heard all that those messages made.
        Not for tests whose own audio thread processes. */
    void settle();

    /** Recorded host events, and a wait for a condition on them. */
    std::vector<HostEvent> takeEvents();
    std::vector<HostEvent> events();
    void clearEvents();
    bool waitForEvents (const std::function<bool (const std::vector<HostEvent>&)>& done, int timeoutMs);

    /** How often the plug-in asked for the host's version before it was created. */
    static int versionQueries();

    /** Host callbacks made with an effect after its effClose returned (any opcode). */
    static int callsForClosedEffects();

    /** Runs once, on the thread that creates the next effect, from inside the plug-in's entry
        point (when it asks for the host's version): a host that does something meanwhile. */
    static void whileNextIsCreated (std::function<void()> handler);

    void record (const HostEvent& e);

    /** Called by audioMasterAutomate, audioMasterBeginEdit and audioMasterEndEdit on the
        plug-in's thread, after the event is recorded: a host that does something there (waits
        for its audio thread, holds the calling thread). Set it before the plug-in may call. */
    void setEditHandler (std::function<void (const HostEvent&)> handler) { editHandler = std::move (handler); }
    const std::function<void (const HostEvent&)>& getEditHandler() const { return editHandler; }

    const Identity& getIdentity() const { return identity; }

    /** A host that guards each plug-in with one mutex: when set, audioMasterAutomate,
        audioMasterBeginEdit and audioMasterEndEdit take it while they run. The test holds it
        around the calls it makes, as such a host does around effGetChunk. */
    void setCallbackMutex (std::mutex* m) { callbackMutex.store (m); }
    std::mutex* getCallbackMutex() const { return callbackMutex.load(); }

    /** Window sizes the plug-in asked for (audioMasterSizeWindow), oldest first. A host resizes
        its window to them; a test does it with the X11Window when it needs to. */
    struct SizeRequest
    {
        int width, height;
    };
    std::vector<SizeRequest> sizeRequests();
    void recordSizeRequest (int width, int height);

private:
    Identity identity;
    std::function<void (const HostEvent&)> editHandler;
    std::atomic<std::mutex*> callbackMutex { nullptr };
    AEffect* effect = nullptr;
    bool editorOpen = false;
    std::mutex processLock;
    std::mutex lock;
    std::condition_variable changed;
    std::vector<HostEvent> recorded;
    std::vector<SizeRequest> sizes;
};

/** A job on a thread of the host's (a save or a restore in the background), which the host's
    GUI thread may join. */
class Worker
{
public:
    explicit Worker (std::function<void()> job);
    ~Worker();

    /** Waits, doing nothing else, as a GUI thread that joins a worker does; false when the job
        has not finished within timeoutMs. */
    bool joinWithin (int timeoutMs);

    /** Lets an unfinished job end by idling the plug-in meanwhile (the test has failed by then;
        it must not hang). */
    void finishWhileIdling (Plugin& plugin, int timeoutMs = 60000);

    bool isDone() const { return done.load(); }

private:
    std::atomic<bool> done { false };
    std::mutex lock;
    std::condition_variable finished;
    std::thread thread;
};
}
