/*
 * Forwards calls and reads to private members of OlvexHidBridge, so tests can drive its callbacks
 * directly and inspect the frames it keeps.
 */
#pragma once

#include "hardware/HidBridge.h"

/** What tests and benchmarks reach inside a bridge for. */
struct HidBridgeTestAccess
{
    using Frame = std::array<std::uint8_t, OlvexHidBridge::frameSize>;
    using MeterBytes = std::array<std::uint8_t, OlvexFrames::meterCompareBytes>;

    /** The unit's calls, made directly. */
    static void hidDeviceReceiveCallback (OlvexHidBridge& b, char* in, int length, char*& out, int& outLength)
    {
        /* The bridge writes any answer through out and outLength, exactly as in a real receive. */
        b.hidDeviceReceiveCallback (in, length, out, outLength);
    }

    static void hidConnectionCallback (OlvexHidBridge& b, bool connected) { b.hidConnectionCallback (connected); }

    static HidAutomatableParameter& getAutomatableLink (OlvexHidBridge& b, int index) { return b.getAutomatableLink (index); }
    static HidNonAutomatableParameter* getNonAutomatableLink (OlvexHidBridge& b, int index) { return b.getNonAutomatableLink (index); }

    /* The four readers return references to the bridge's own arrays, so they are valid only while
       the bridge lives. */
    static const Frame& lastMainFrame (const OlvexHidBridge& b) noexcept { return b.lastMainFrame; }
    static const MeterBytes& lastMeterFrame (const OlvexHidBridge& b) noexcept { return b.lastMeterFrame; }
    static const Frame& savedHardwareFrame (const OlvexHidBridge& b) noexcept { return b.savedHardwareFrame; }
    static bool hasSavedHardwareFrame (const OlvexHidBridge& b) noexcept { return b.hasSavedHardwareFrame; }
};
