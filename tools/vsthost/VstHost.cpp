/*
 * Hosts VST 2 plug-ins for tests: Library opens a module and finds its entry point, and Plugin
 * creates one effect from it, configures it and wraps the dispatcher calls a test makes. All
 * effects share one callback, hostCallback, which maps the calling AEffect to its Plugin through a
 * registry guarded by registryLock and records edits and window-size requests there for tests to
 * read or wait for. Closed effects are remembered so later callbacks with them are counted. Worker
 * runs a background job that a test joins or finishes by idling the plug-in.
 */
#include "VstHost.h"

#define FST2VST 1
#include <pluginterfaces/fst/fst.h>

#include <dlfcn.h>
#include <cstring>
#include <map>
#include <set>
#include <utility>

namespace vsthost
{
namespace
{
    std::mutex registryLock;
    std::map<AEffect*, Plugin*> plugins;
    // Set only while an entry point runs, so callbacks made before the effect is registered still
    // reach the Plugin being built.
    Plugin* pluginBeingCreated = nullptr;
    std::atomic<int> versionQueryCount { 0 };
    std::function<void()> creationHandler;

    // Effects whose effClose has returned; a new effect at the same address leaves the set.
    std::set<AEffect*> closedEffects;
    std::atomic<int> closedEffectCalls { 0 };

    void noteCallForClosedEffect (AEffect* effect)
    {
        std::lock_guard<std::mutex> g (registryLock);

        // While an effect is being created it may ask with its address before the host knows it.
        if (pluginBeingCreated == nullptr && closedEffects.count (effect) > 0)
            ++closedEffectCalls;
    }

    // An unknown non-null effect is taken to be the one being created; a null effect, as in a
    // version query before creation, never finds a Plugin.
    Plugin* findPlugin (AEffect* effect)
    {
        std::lock_guard<std::mutex> g (registryLock);

        if (auto it = plugins.find (effect); it != plugins.end())
            return it->second;

        return effect == nullptr ? nullptr : pluginBeingCreated;
    }

    t_fstPtrInt VSTCALLBACK hostCallback (AEffect* effect, int opcode, int index, t_fstPtrInt value, void* const ptr, float opt)
    {
        if (effect != nullptr)
            noteCallForClosedEffect (effect);

        switch (opcode)
        {
            case audioMasterVersion:
                // A null effect means the query comes from inside the entry point; std::exchange
                // clears the handler before it runs, so it runs only once, even if it triggers
                // another query.
                if (effect == nullptr)
                {
                    ++versionQueryCount;

                    if (auto handler = std::exchange (creationHandler, nullptr))
                        handler();
                }
                return kVstVersion;

            case audioMasterAutomate:
            case audioMasterBeginEdit:
            case audioMasterEndEdit:
                if (auto* p = findPlugin (effect))
                {
                    // Locked only when the test set a callback mutex; otherwise the empty
                    // unique_lock holds nothing.
                    std::unique_lock<std::mutex> guard;

                    if (auto* m = p->getCallbackMutex())
                        guard = std::unique_lock<std::mutex> (*m);

                    const auto kind = opcode == audioMasterAutomate ? HostEvent::automate
                        : opcode == audioMasterBeginEdit            ? HostEvent::beginEdit
                                                                    : HostEvent::endEdit;
                    const HostEvent event { kind, index, opcode == audioMasterAutomate ? opt : 0.0f };
                    p->record (event);
                    // Released before the edit handler runs, so a handler that blocks or waits on
                    // another thread does not do so holding the host's mutex.
                    guard = {};

                    if (const auto& handler = p->getEditHandler())
                        handler (event);
                }
                return 0;

            // Fixed answers that match the sample rate and block size the constructor sets.
            case audioMasterGetSampleRate: return 48000;
            case audioMasterGetBlockSize: return 512;
            case audioMasterGetCurrentProcessLevel: return 0;
            case audioMasterGetVendorString:
            case audioMasterGetProductString:
                if (auto* p = findPlugin (effect))
                {
                    const auto& text = opcode == audioMasterGetVendorString ? p->getIdentity().vendor : p->getIdentity().product;
                    // Copies at most 63 characters of the identity into the plug-in's buffer; an
                    // unknown effect gets 0.
                    std::strncpy ((char*) ptr, text.c_str(), 63);
                    return 1;
                }
                return 0;
            case audioMasterGetVendorVersion: return 1;
            case audioMasterCanDo:
                // Like a DAW, the host resizes its window when the plug-in asks.
                return ptr != nullptr && std::strcmp (static_cast<const char*> (ptr), "sizeWindow") == 0 ? 1 : 0;

            case audioMasterSizeWindow:
                // The plug-in passes the width in index and the height in value.
                if (auto* p = findPlugin (effect))
                    p->recordSizeRequest (index, (int) value);
                return 1;
            default: return 0;
        }
    }

    using EntryPoint = AEffect* (*) (audioMasterCallback);
}

Library::Library (const std::string& path)
{
    // RTLD_NOW resolves every symbol at load, so a missing one fails here with dlerror's text
    // rather than later.
    handle = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);

    if (handle == nullptr)
    {
        error = dlerror();
        return;
    }

    entry = dlsym (handle, "VSTPluginMain");
    liveEffectCount = reinterpret_cast<int (*)()> (dlsym (handle, "krVst2LiveEffects"));

    if (entry == nullptr)
        error = "no VSTPluginMain";
}

int Library::liveEffects() const
{
    return liveEffectCount != nullptr ? liveEffectCount() : -1;
}

Library::~Library()
{
    if (handle != nullptr)
        dlclose (handle);
}

int Plugin::versionQueries() { return versionQueryCount.load(); }
int Plugin::callsForClosedEffects() { return closedEffectCalls.load(); }
void Plugin::whileNextIsCreated (std::function<void()> handler) { creationHandler = std::move (handler); }

Plugin::Plugin (const Library& library, Identity identityToUse)
    : identity (std::move (identityToUse))
{
    if (library.getEntryPoint() == nullptr)
        return;

    {
        std::lock_guard<std::mutex> g (registryLock);
        // Registered before the entry point runs, so the callbacks it makes find this Plugin
        // through findPlugin.
        pluginBeingCreated = this;
    }

    auto entry = reinterpret_cast<EntryPoint> (library.getEntryPoint());
    effect = entry ((audioMasterCallback) hostCallback);

    {
        std::lock_guard<std::mutex> g (registryLock);
        pluginBeingCreated = nullptr;

        if (effect != nullptr)
        {
            plugins[effect] = this;
            // A new effect may reuse the address of one closed earlier; left in closedEffects, its
            // callbacks would count as calls for a closed effect.
            closedEffects.erase (effect);
        }
    }

    if (effect != nullptr)
    {
        // Open, then the sample rate and block size the callback also reports, then mains on
        // (value 1) so the effect can process.
        dispatch (effOpen);
        dispatch (effSetSampleRate, 0, 0, nullptr, 48000.0f);
        dispatch (effSetBlockSize, 0, 512);
        dispatch (effMainsChanged, 0, 1);
    }
}

Plugin::~Plugin()
{
    if (effect == nullptr)
        return;

    if (editorOpen)
        closeEditor();

    closeLeavingEditorOpen();
}

void Plugin::closeLeavingEditorOpen()
{
    if (effect == nullptr)
        return;

    // Mains off before effClose; afterwards the address moves to closedEffects so any later
    // callback with it is counted.
    dispatch (effMainsChanged, 0, 0);
    dispatch (effClose);

    {
        std::lock_guard<std::mutex> g (registryLock);
        plugins.erase (effect);
        closedEffects.insert (effect);
    }

    effect = nullptr;
    editorOpen = false;
}

long long Plugin::dispatch (int opcode, int index, long long value, void* ptr, float opt)
{
    return (long long) effect->dispatcher (effect, opcode, index, (t_fstPtrInt) value, ptr, opt);
}

std::string Plugin::getString (int opcode, int index)
{
    char buffer[512] = {};
    dispatch (opcode, index, 0, buffer);
    return buffer;
}

void Plugin::setParameter (int index, float value) { effect->setParameter (effect, index, value); }
float Plugin::getParameter (int index) { return effect->getParameter (effect, index); }

bool Plugin::setParameterFromText (int index, const std::string& text)
{
    // The dispatcher takes a non-const pointer, so the plug-in gets a copy of the text.
    std::string copy = text;
    return dispatch (effString2Parameter, index, 0, copy.data()) != 0;
}

void Plugin::processReplacing (float** inputs, float** outputs, int numSamples)
{
    const std::lock_guard<std::mutex> g (processLock);
    effect->processReplacing (effect, inputs, outputs, numSamples);
}

void Plugin::settle()
{
    runPendingMessages();

    constexpr int numSamples = 64;
    // One buffer per channel, inputs first: with 2 inputs and 2 outputs, pointers[0..1] feed the
    // inputs and pointers[2..3] receive the outputs.
    std::vector<std::vector<float>> buffers ((size_t) (effect->numInputs + effect->numOutputs),
                                             std::vector<float> (numSamples, 0.0f));
    std::vector<float*> pointers;

    for (auto& b : buffers)
        pointers.push_back (b.data());

    processReplacing (pointers.data(), pointers.data() + effect->numInputs, numSamples);
}

std::vector<unsigned char> Plugin::getChunk (bool programOnly)
{
    void* data = nullptr;
    // The plug-in returns the size and points data at bytes it owns; they are copied into the
    // returned vector.
    const auto size = dispatch (effGetChunk, programOnly ? 1 : 0, 0, &data);

    if (data == nullptr || size <= 0)
        return {};

    auto* bytes = static_cast<unsigned char*> (data);
    return { bytes, bytes + size };
}

void Plugin::setChunk (const std::vector<unsigned char>& data, bool programOnly)
{
    auto copy = data;
    dispatch (effSetChunk, programOnly ? 1 : 0, (long long) copy.size(), copy.empty() ? nullptr : copy.data());
}

bool Plugin::openEditor (unsigned long parentWindow)
{
    // The X11 window id travels as the pointer argument; a nonzero answer means the editor opened.
    editorOpen = dispatch (effEditOpen, 0, 0, (void*) parentWindow) != 0;
    return editorOpen;
}

void Plugin::closeEditor()
{
    dispatch (effEditClose);
    editorOpen = false;
}

bool Plugin::getEditorRect (int& width, int& height)
{
    ERect* rect = nullptr;
    dispatch (effEditGetRect, 0, 0, &rect);

    if (rect == nullptr)
        return false;

    // Size from the plug-in's own rectangle: left 0 and right 400 give width 400.
    width = rect->right - rect->left;
    height = rect->bottom - rect->top;
    return true;
}

void Plugin::idle()
{
    dispatch (effEditIdle);
}

void Plugin::record (const HostEvent& e)
{
    {
        std::lock_guard<std::mutex> g (lock);
        recorded.push_back (e);
    }
    changed.notify_all();
}

void Plugin::recordSizeRequest (int width, int height)
{
    {
        std::lock_guard<std::mutex> g (lock);
        sizes.push_back ({ width, height });
    }
    changed.notify_all();
}

std::vector<Plugin::SizeRequest> Plugin::sizeRequests()
{
    std::lock_guard<std::mutex> g (lock);
    return sizes;
}

std::vector<HostEvent> Plugin::takeEvents()
{
    std::lock_guard<std::mutex> g (lock);
    auto result = std::move (recorded);
    recorded.clear();
    return result;
}

std::vector<HostEvent> Plugin::events()
{
    std::lock_guard<std::mutex> g (lock);
    return recorded;
}

void Plugin::clearEvents()
{
    std::lock_guard<std::mutex> g (lock);
    recorded.clear();
}

bool Plugin::waitForEvents (const std::function<bool (const std::vector<HostEvent>&)>& done, int timeoutMs)
{
    std::unique_lock<std::mutex> g (lock);
    // The condition is checked under the lock against recorded, at first and after each record or
    // size request notifies, until it holds or timeoutMs passes.
    return changed.wait_for (g, std::chrono::milliseconds (timeoutMs), [&] { return done (recorded); });
}

Worker::Worker (std::function<void()> job)
    : thread ([this, job = std::move (job)] {
          job();
          {
              // Set under the lock before notifying, so joinWithin cannot check done and then miss
              // the wake-up.
              std::lock_guard<std::mutex> g (lock);
              done = true;
          }
          finished.notify_all();
      })
{
}

Worker::~Worker()
{
    if (! thread.joinable())
        return;

    // A job still stuck after finishWhileIdling is left behind: the test has failed, and a
    // test run must never hang.
    if (done)
        thread.join();
    else
        thread.detach();
}

bool Worker::joinWithin (int timeoutMs)
{
    std::unique_lock<std::mutex> g (lock);

    if (! finished.wait_for (g, std::chrono::milliseconds (timeoutMs), [this] { return done.load(); }))
        return false;

    g.unlock();
    thread.join();
    return true;
}

void Worker::finishWhileIdling (Plugin& plugin, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

    while (! done && std::chrono::steady_clock::now() < end)
    {
        // Each effEditIdle runs the plug-in's pending messages on this thread, which may be what
        // the job is waiting for.
        plugin.idle();
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    // A job still running at the deadline stays joinable, and the destructor detaches it.
    if (done && thread.joinable())
        thread.join();
}
}
