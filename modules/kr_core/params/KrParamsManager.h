#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class KrDawParameter;
class KrHostNotificationQueue;

/** The one store of every value the plug-in shows, sends to the unit or saves.

    Automatable parameters are normalised floats (0..1) that the host sees; non-automatable
    values are vars the host never sees. Every change names its source, which is never called
    back. Gestures are counted per parameter so listeners hear only the first begin and the
    last end.

    Threading: every change, gesture and listener call happens on the message thread. The
    host's state calls run on the host's thread and never wait for the message thread; they
    meet it only at the data lock (getDataLock), which guards what both touch: the message
    thread takes it around its own stores of shared data, a state call around its read or
    write. Nobody holding it calls a listener, the host or another thread. Automatable values
    are atomics, so anyone may read them; a non-automatable value is written only by the
    message thread, under the data lock, and read elsewhere only under it.
*/
class KrParamsManager
{
public:
    class AutomatableParamListener
    {
    public:
        virtual ~AutomatableParamListener() = default;

        /** Called by the registry; drops a change whose source is this listener. */
        virtual void paramValueChanged (AutomatableParamListener* source, int index, float value)
        {
            if (source != this)
                paramValueChanged (index, value);
        }

        virtual void paramValueChanged (int /*index*/, float /*value*/) {}

        virtual void paramGestureChanged (AutomatableParamListener* source, int index, bool starting)
        {
            if (source != this)
                paramGestureChanged (index, starting);
        }

        virtual void paramGestureChanged (int /*index*/, bool /*starting*/) {}
    };

    class NonAutomatableParamListener
    {
    public:
        virtual ~NonAutomatableParamListener() = default;
        virtual void nonAutomatableParamValueChanged (int index, juce::var value) = 0;
    };

    enum ListenerInitState
    {
        sendCurrentValue = 0,
        registerOnly = 1
    };

    struct AutomatableParameter
    {
        AutomatableParameter (KrDawParameter* param, KrParamsManager& ownerToUse, int indexToUse, float initialValue);

        KrDawParameter* dawParameter;
        std::vector<AutomatableParamListener*> listeners;
        KrParamsManager& owner;
        int index;
        std::atomic<float> value;
        int gestureCount = 0;
    };

    struct NonAutomatableParamData
    {
        explicit NonAutomatableParamData (juce::var initialValue) : value (std::move (initialValue)) {}

        juce::var value;
        std::vector<NonAutomatableParamListener*> listeners;
    };

    KrParamsManager();
    virtual ~KrParamsManager();

    virtual void setParamValue (AutomatableParamListener* source, int index, float value);
    virtual void beginParamGesture (AutomatableParamListener* source, int index);
    virtual void endParamGesture (AutomatableParamListener* source, int index);
    virtual void setNonAutomatableParamValue (NonAutomatableParamListener* source, int index, juce::var value);

    void addParamListener (AutomatableParamListener* listener, int index, ListenerInitState state);
    void addNonAutomatableParamListener (NonAutomatableParamListener* listener, int index, ListenerInitState state);
    void removeParamListener (AutomatableParamListener* listener, int index);
    void removeNonAutomatableParamListener (NonAutomatableParamListener* listener, int index);

    /** Filling, done once by the plug-in constructor in index order. */
    AutomatableParameter& appendAutomatableParam (KrDawParameter* param, float initialValue);
    void appendNonAutomatableParam (juce::var initialValue);

    int getNumAutomatableParams() const noexcept { return (int) automatableParams.size(); }
    int getNumNonAutomatableParams() const noexcept { return (int) nonAutomatableParams.size(); }

    bool isAutomatableIndex (int index) const noexcept { return index >= 0 && index < getNumAutomatableParams(); }
    bool isNonAutomatableIndex (int index) const noexcept { return index >= 0 && index < getNumNonAutomatableParams(); }

    /** Direct reads: no call, no notification. The index must be valid. A non-automatable
        value is read off the message thread only with the data lock held. */
    float getParamValue (int index) const noexcept { return automatableParams[(size_t) index]->value.load(); }
    const juce::var& getNonAutomatableParamValue (int index) const noexcept { return nonAutomatableParams[(size_t) index]->value; }
    int getGestureCount (int index) const noexcept { return automatableParams[(size_t) index]->gestureCount; }

    const AutomatableParameter& getAutomatableParam (int index) const noexcept { return *automatableParams[(size_t) index]; }
    const NonAutomatableParamData& getNonAutomatableParam (int index) const noexcept { return *nonAutomatableParams[(size_t) index]; }

    /** Any thread: publishes a loaded value at once, to readers of the registry and to the
        host's getParameter, without a notification (the loader announces it later on the
        message thread). */
    void storeLoadedParamValue (int index, float value) noexcept;

    /** Any thread: numbers the host's parameter writes across all parameters. */
    std::uint64_t nextHostWriteOrder() noexcept { return ++hostWriteOrder; }

    /** Guards the data that the host's state calls share with the message thread. */
    std::mutex& getDataLock() const noexcept { return dataLock; }

    /** The audio processor that owns the registry; set by it once its base is built. */
    juce::AudioProcessor* processor = nullptr;

    /** Where the host parameters queue what they tell the host; none means they tell it at
        once (a registry without a plug-in around it). Set by the plug-in instance. */
    KrHostNotificationQueue* hostNotifications = nullptr;

private:
    std::vector<std::unique_ptr<AutomatableParameter>> automatableParams;
    std::vector<std::unique_ptr<NonAutomatableParamData>> nonAutomatableParams;
    mutable std::mutex dataLock;
    std::atomic<std::uint64_t> hostWriteOrder { 0 };

    JUCE_DECLARE_NON_COPYABLE (KrParamsManager)
};
