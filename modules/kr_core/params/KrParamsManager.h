#pragma once

#include <memory>
#include <vector>

class KrDawParameter;

/** The one store of every value the plug-in shows, sends to the unit or saves.

    Automatable parameters are normalised floats (0..1) that the host sees; non-automatable
    values are vars the host never sees. Every change names its source, which is never called
    back. Gestures are counted per parameter so listeners hear only the first begin and the
    last end.

    Threading: the registry has no lock of its own. It is used by whichever thread is JUCE's
    message thread, or by a thread holding the message-manager lock (the host's state calls,
    see KrMessageThreadLock). Host threads never touch it directly.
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
        float value;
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

    int getNumAutomatableParams() const noexcept      { return (int) automatableParams.size(); }
    int getNumNonAutomatableParams() const noexcept   { return (int) nonAutomatableParams.size(); }

    bool isAutomatableIndex (int index) const noexcept     { return index >= 0 && index < getNumAutomatableParams(); }
    bool isNonAutomatableIndex (int index) const noexcept  { return index >= 0 && index < getNumNonAutomatableParams(); }

    /** Direct reads: no call, no notification. The index must be valid. */
    float getParamValue (int index) const noexcept                     { return automatableParams[(size_t) index]->value; }
    const juce::var& getNonAutomatableParamValue (int index) const noexcept { return nonAutomatableParams[(size_t) index]->value; }
    int getGestureCount (int index) const noexcept                     { return automatableParams[(size_t) index]->gestureCount; }

    const AutomatableParameter& getAutomatableParam (int index) const noexcept    { return *automatableParams[(size_t) index]; }
    const NonAutomatableParamData& getNonAutomatableParam (int index) const noexcept { return *nonAutomatableParams[(size_t) index]; }

    /** The audio processor that owns the registry; set by it once its base is built. */
    juce::AudioProcessor* processor = nullptr;

private:
    std::vector<std::unique_ptr<AutomatableParameter>> automatableParams;
    std::vector<std::unique_ptr<NonAutomatableParamData>> nonAutomatableParams;

    JUCE_DECLARE_NON_COPYABLE (KrParamsManager)
};
