/*
 * Links one plug-in instance to one unit over HID. The constructor makes a link object for every
 * automatable parameter and for every carried non-automatable value, then resolves the frame
 * tables into fixed arrays of pointers, so the HID thread never searches. Each report reaches
 * hidDeviceReceiveCallback, which, depending on linkState, ignores it, keeps it as the unit's own
 * settings, reads its fields into link objects, or writes pending values into a copy and answers
 * with that copy. Transitions made on the HID thread go through moveOn, so a state stored
 * meanwhile by a load or a recall is kept.
 */
#include "hardware/HidBridge.h"
#include "plugin/ParamsManager.h"

namespace
{
using N = ParamData::NotAutomatableParamEnum;
}

// Six settings, then the fourteen readings of a meter frame, then two display settings. Every
// non-automatable index that the frame tables name is in this list, so getNonAutomatableLink finds
// a link for each of them.
const int OlvexHidBridge::carriedValues[numCarriedValues] = {
    N::measurePoint, N::mainScaleType, N::mainScalePeakHoldTime, N::kMeterRmsMode, N::kMeterMode, N::kMeterHoldTime,
    N::meterGrL, N::meterGrR, N::meterClip, N::meterPeakL, N::meterPeakR, N::meterPeakPhL, N::meterPeakPhR,
    N::meterRmsL, N::meterRmsR, N::meterRmsPhL, N::meterRmsPhR, N::meterRmsMono, N::meterRmsMonoPh, N::meterFrameNo,
    N::colorsEnable, N::grMeterZoom
};

OlvexHidBridge::OlvexHidBridge (OlvexParamsManager& paramsToUse, LinkLost onLinkLost)
    : params (paramsToUse), linkLost (std::move (onLinkLost))
{
    for (int i = 0; i < ParamData::numAutomatableParams; ++i)
    {
        auto* link = automatableLinks.add (new HidAutomatableParameter (&params, i,
                                                                        getLambdaHidIntToFloat (i),
                                                                        getLambdaHidFloatToInt (i),
                                                                        getLambdaUpdateFrame (i)));
        // The link's starting value comes from paramInit on the next line.
        params.addParamListener (link, i, KrParamsManager::registerOnly);
        // An index the manager does not treat as automatable starts its link at 0.
        link->paramInit (params.isAutomatableIndex (i) ? params.getParamValue (i) : 0.0f);
    }

    // "IS CONNECTED" is in no frame, so it gets its own hand-over object instead of a frame link.
    connectionFlag = std::make_unique<ThreadBarierNonAutomatableParameter> (&params, (int) N::isConnected);

    for (int k = 0; k < numCarriedValues; ++k)
    {
        const auto index = carriedValues[k];
        nonAutomatableLinks[(size_t) k] = std::make_unique<HidNonAutomatableParameter> (&params, index,
                                                                                        getNonAutomatableLambdaHidIntToVar (index),
                                                                                        getNonAutomatableLambdaHidVarToInt (index),
                                                                                        getNonAutomatableLambdaUpdateFrame (index));
    }

    // The frame routines walk fixed tables of link objects: no search on the HID thread.
    auto linkOf = [this] (const OlvexFrames::Field& f) {
        // Exactly one of the two pointers is set. Automatable fields index automatableLinks
        // directly; the others are looked up once, here.
        return FieldLink { f, f.automatable ? automatableLinks[f.index] : nullptr,
                           f.automatable ? nullptr : getNonAutomatableLink (f.index) };
    };

    for (size_t i = 0; i < readOrder.size(); ++i)
        readOrder[i] = linkOf (OlvexFrames::mainFrameReadOrder[i]);

    for (size_t i = 0; i < meterOrder.size(); ++i)
    {
        meterOrder[i] = linkOf (OlvexFrames::meterFrameReadOrder[i]);
        // Meter links are added in frame order, so the frame number, last in meterFrameReadOrder,
        // is also delivered last.
        meterDelivery.add (*meterOrder[i].nonAutomatable);
    }

    // The write order lists the automatable fields first. The seven entries after them are the
    // settings sent to the unit; "GR METER ZOOM" is not among them because it is only read.
    for (size_t i = 0; i < writtenValues.size(); ++i)
        writtenValues[i] = getNonAutomatableLink (OlvexFrames::mainFrameWriteOrder[ParamData::numAutomatableParams + i].index);
}

OlvexHidBridge::~OlvexHidBridge()
{
    // Timers and any pending meter delivery stop first, so neither can call into the link objects
    // torn down below.
    clockFollower.stop();
    meterDelivery.cancel();

    for (int i = 0; i < automatableLinks.size(); ++i)
        params.removeParamListener (automatableLinks.getUnchecked (i), i);

    // Each non-automatable link is detached from the manager before any link is deleted.
    for (auto& link : nonAutomatableLinks)
        if (link != nullptr)
            params.removeNonAutomatableParamListener (link.get(), link->index);

    // Links are deleted newest first, then the hand-over, then the automatable links from the end.
    for (auto it = nonAutomatableLinks.rbegin(); it != nonAutomatableLinks.rend(); ++it)
        it->reset();

    connectionFlag.reset();

    for (int i = automatableLinks.size(); --i >= 0;)
        automatableLinks.remove (i);
}

void OlvexHidBridge::checkDeadlines()
{
    for (auto* link : automatableLinks)
        link->checkDeadlines();

    for (auto& link : nonAutomatableLinks)
        if (link != nullptr)
            link->checkDeadlines();
}

// A linear search over the 22 carried values, used while the tables are built. A value that no
// frame carries gives nullptr.
HidNonAutomatableParameter* OlvexHidBridge::getNonAutomatableLink (int index) const noexcept
{
    for (auto& link : nonAutomatableLinks)
        if (link != nullptr && link->index == index)
            return link.get();

    return nullptr;
}

//==============================================================================
void OlvexHidBridge::moveOn (int from, int to) noexcept
{
    // A load or a recall stored from outside while this report was handled wins.
    linkState.compare_exchange_strong (from, to);
}

void OlvexHidBridge::saveHardwareFrame (const char* frame) noexcept
{
    // The unit's own settings; a recall reads this copy and sends it back.
    std::memcpy (savedHardwareFrame.data(), frame, (size_t) frameSize);
    hasSavedHardwareFrame = true;
}

void OlvexHidBridge::answer (const char* frame, char* out, int& outLength) noexcept
{
    // The caller's out buffer must hold frameSize bytes. Byte 0 becomes the output report byte and
    // the rest is the frame as given.
    std::memcpy (out, frame, (size_t) frameSize);
    out[0] = (char) OlvexFrames::outputReportByte0;
    outLength = frameSize;
}

bool OlvexHidBridge::writeHidMainFrame (char* frame)
{
    bool wrote = false;

    // shouldUpdate stands left of ||, so every link still gets its turn to write after another
    // link has written.
    for (auto* link : automatableLinks)
        wrote = link->shouldUpdate (frame) || wrote;

    for (auto* link : writtenValues)
        wrote = link->shouldUpdate (frame) || wrote;

    return wrote;
}

void OlvexHidBridge::readHidMainFrame (const char* frame)
{
    // A main frame identical to the last one read is skipped whole.
    if (std::memcmp (frame, lastMainFrame.data(), (size_t) frameSize) == 0)
        return;

    for (auto& f : readOrder)
    {
        const auto v = OlvexFrames::readField (frame, f.field);

        if (f.automatable != nullptr)
            f.automatable->checkAndSendHidChanges (v);
        else
            f.nonAutomatable->checkAndSendHidChanges (v);
    }

    // The frame is remembered only after all of its fields have been handed on.
    std::memcpy (lastMainFrame.data(), frame, (size_t) frameSize);
}

void OlvexHidBridge::readHidMeterFrame (const char* frame)
{
    // Only the first meterCompareBytes bytes are compared, and only those are kept.
    if (OlvexFrames::meterFramesEqual (frame, reinterpret_cast<const char*> (lastMeterFrame.data())))
        return;

    std::memcpy (lastMeterFrame.data(), frame, lastMeterFrame.size());

    // The frame number goes last, so its readings are in the registry before it.
    for (auto& f : meterOrder)
        f.nonAutomatable->checkAndSendHidChanges (OlvexFrames::readField (frame, f.field));
}

// out and outLength are written only when a report is answered; otherwise they stay as the caller
// set them.
void OlvexHidBridge::hidDeviceReceiveCallback (char* in, int length, char*& out, int& outLength)
{
    // Every frame routine reads 64 bytes: a shorter report is never read.
    if (in == nullptr || out == nullptr || length < frameSize)
        return;

    const int state = linkState.load();
    // The report type is the low nibble of byte 0; in a meter frame the high nibble is the frame
    // number.
    const int type = (std::uint8_t) in[0] & 0x0F;
    const bool mainFrame = type == OlvexFrames::mainFrameType;

    switch (state)
    {
        // Meter frames that arrive before the unit's first main frame are ignored. That first main
        // frame is kept but not answered.
        case AwaitFirstFrame:
            if (mainFrame)
            {
                saveHardwareFrame (in);
                moveOn (state, PushPluginValues);
            }
            break;

        case PushPluginValues:
        case PushAfterLoad:
            if (mainFrame)
            {
                // A load that began before the unit's first main frame leaves it unsaved: this
                // is that frame.
                if (! hasSavedHardwareFrame)
                    saveHardwareFrame (in);

                char frame[frameSize];
                std::memcpy (frame, in, (size_t) frameSize);
                // The result is ignored: this frame is answered even when no link wrote, and the
                // link then moves to Running.
                writeHidMainFrame (frame);
                answer (frame, out, outLength);
                moveOn (state, Running);
            }
            break;

        case Running:
            if (type == OlvexFrames::meterFrameType)
            {
                readHidMeterFrame (in);
            }
            else if (mainFrame)
            {
                // The unit's fields are read from in before pending values are written into the
                // copy, and the answer carries the copy.
                readHidMainFrame (in);

                char frame[frameSize];
                std::memcpy (frame, in, (size_t) frameSize);

                // When no link had anything pending, nothing is answered.
                if (writeHidMainFrame (frame))
                    answer (frame, out, outLength);
            }
            break;

        case RecallHardware:
            if (mainFrame)
            {
                // A recall asked for before the unit sent anything has nothing to give back:
                // it is dropped, and this frame is taken as the unit's first.
                if (! hasSavedHardwareFrame)
                {
                    saveHardwareFrame (in);
                    moveOn (state, PushPluginValues);
                    break;
                }

                const auto* saved = reinterpret_cast<const char*> (savedHardwareFrame.data());
                // The saved frame is read as if the unit had just sent it, so the links take on
                // the unit's first settings. It is skipped only if it equals the last main frame
                // read.
                readHidMainFrame (saved);
                // The same frame goes back as the answer, returning those settings to the unit.
                answer (saved, out, outLength);
                moveOn (state, SkipOneFrame);
            }
            break;

        case SkipOneFrame:
            // The report that arrives in this state, of either type, is neither read nor answered.
            moveOn (state, Running);
            break;

        case LoadingPreset:
        default:
            break;
    }
}

void OlvexHidBridge::hidConnectionCallback (bool connected)
{
    connectionFlag->storeValue (juce::var (connected));

    if (connected)
        return;

    // Zeroed so that the unit's next main frame is not skipped as a repeat. hasSavedHardwareFrame
    // stays set, but AwaitFirstFrame overwrites the saved frame with the next main frame.
    lastMainFrame.fill (0);
    // A plain store rather than moveOn: a close always restarts the link.
    linkState.store (AwaitFirstFrame);
    if (linkLost)
        linkLost();
}

void OlvexHidBridge::beginLoadingPreset()
{
    // Stored before the pending values are drained, so any report arriving in the meantime is
    // ignored.
    linkState.store (LoadingPreset);

    // While a unit is connected, what is pending now is taken as sent without reaching it; the
    // link objects repeat what the load leaves unchanged a second later.
    if (params.getNonAutomatableParamValue (N::isConnected) == juce::var (true))
    {
        // The scratch frame is thrown away; it only gives the links somewhere to write.
        char scratch[frameSize] = {};
        writeHidMainFrame (scratch);
    }
}
