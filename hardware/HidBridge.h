#pragma once

#include <kr_hid/kr_hid.h>
#include "hardware/HidFrames.h"

class OlvexParamsManager;

/** The link of one plug-in instance to one unit.

    It hears every report of its unit on the HID thread and decides, by linkState, whether it
    reads the report and whether it answers it. It owns one link object per value that travels
    in a frame and the hand-over of "IS CONNECTED". Its first main frame is kept as the unit's
    own settings, which a recall sends back.

    Threads: built and deleted on the message thread, deleted only once it is no unit's
    listener (OlvexHidManager::disconnect). Reports and the unit's open and close arrive on the
    HID thread under deviceLock; beginLoadingPreset and the stores of linkState come from the
    thread that loads a state, which holds the message thread parked. */
class OlvexHidBridge : public HidDevice::Listener
{
public:
    enum LinkState : int
    {
        AwaitFirstFrame = 0,
        PushPluginValues = 1,
        Running = 2,
        LoadingPreset = 3,
        PushAfterLoad = 4,
        RecallHardware = 6,
        SkipOneFrame = 7
    };

    /** Called on the HID thread when the unit closes: the owner clears "IS CONNECTED" through its
        own hand-over and starts looking for the unit again. */
    using LinkLost = std::function<void()>;

    OlvexHidBridge (OlvexParamsManager& params, LinkLost onLinkLost);
    ~OlvexHidBridge() override;

    /** A load or reset begins: every report is ignored until linkState is stored again, and
        while a unit is connected every pending value is taken as sent without reaching it. */
    void beginLoadingPreset();

private:
    /** Tests reach inside through this one point (its header is beside the tests). */
    friend struct HidBridgeTestAccess;

    static constexpr int frameSize = OlvexFrames::frameSize;
    static constexpr int numCarriedValues = 22;
    static constexpr int numWrittenValues = 7;
    /** The non-automatable values a frame carries, in the order their link objects are kept. */
    static const int carriedValues[numCarriedValues];

    void hidDeviceReceiveCallback (char* in, int length, char*& out, int& outLength) override;
    void hidConnectionCallback (bool connected) override;

    /** Writes every pending value into the 64-byte frame; true if any link object wrote. */
    bool writeHidMainFrame (char* frame);
    /** Hands every field of a main frame to its link object, unless it equals the last one read. */
    void readHidMainFrame (const char* frame);
    /** Hands every reading of a meter frame to its link object, unless bytes 0-47 are unchanged. */
    void readHidMeterFrame (const char* frame);

    static OlvexHidCodecs::FloatToInt getLambdaHidFloatToInt (int index) { return OlvexHidCodecs::getLambdaHidFloatToInt (index); }
    static OlvexHidCodecs::IntToFloat getLambdaHidIntToFloat (int index) { return OlvexHidCodecs::getLambdaHidIntToFloat (index); }
    static OlvexHidCodecs::UpdateFrame getLambdaUpdateFrame (int index) { return OlvexHidCodecs::getLambdaUpdateFrame (index); }
    static OlvexHidCodecs::VarToInt getNonAutomatableLambdaHidVarToInt (int index) { return OlvexHidCodecs::getNonAutomatableLambdaHidVarToInt (index); }
    static OlvexHidCodecs::IntToVar getNonAutomatableLambdaHidIntToVar (int index) { return OlvexHidCodecs::getNonAutomatableLambdaHidIntToVar (index); }
    static OlvexHidCodecs::UpdateFrame getNonAutomatableLambdaUpdateFrame (int index) { return OlvexHidCodecs::getNonAutomatableLambdaUpdateFrame (index); }

    HidAutomatableParameter& getAutomatableLink (int index) const { return *automatableLinks.getUnchecked (index); }
    /** The link object of a carried non-automatable value, or nullptr. */
    HidNonAutomatableParameter* getNonAutomatableLink (int index) const noexcept;

    OlvexParamsManager& params;
    const LinkLost linkLost;

    /** deviceLock. */
    std::array<std::uint8_t, frameSize> lastMainFrame {};
    std::array<std::uint8_t, OlvexFrames::meterCompareBytes> lastMeterFrame {};
    std::array<std::uint8_t, frameSize> savedHardwareFrame {};
    /** savedHardwareFrame holds a frame the unit sent. */
    bool hasSavedHardwareFrame = false;

    juce::OwnedArray<HidAutomatableParameter> automatableLinks;
    std::unique_ptr<ThreadBarierNonAutomatableParameter> connectionFlag;
    std::array<std::unique_ptr<HidNonAutomatableParameter>, numCarriedValues> nonAutomatableLinks;
    /** Delivers a meter frame's readings with one message, its number last. */
    HidDeliveryBatch meterDelivery;

public:
    // Kept in place among the private members: members are built and destroyed in this order.
    std::atomic<int> linkState { AwaitFirstFrame };

private:
    /** The HID thread's own transition: made only if no one stored another state meanwhile. */
    void moveOn (int from, int to) noexcept;
    void saveHardwareFrame (const char* frame) noexcept;
    static void answer (const char* frame, char* out, int& outLength) noexcept;

    struct FieldLink
    {
        OlvexFrames::Field field;
        HidAutomatableParameter* automatable;
        HidNonAutomatableParameter* nonAutomatable;
    };

    std::array<FieldLink, 26> readOrder {};
    std::array<FieldLink, 14> meterOrder {};
    std::array<HidNonAutomatableParameter*, numWrittenValues> writtenValues {};

    /** A manual clock moved on: every link object's running timers check their deadlines at
        once (the repeats of unconfirmed values, the ends of the unit's gestures), rather than
        when their real intervals end. With the real clock it is never called. */
    void checkDeadlines();

    kr::clock::MessageThreadFollower clockFollower { [this] { checkDeadlines(); } };

    JUCE_DECLARE_NON_COPYABLE (OlvexHidBridge)
};
