#pragma once

#include "hardware/HidManager.h"

/** What tests and fuzzers reach inside the unit manager for. */
struct HidManagerTestAccess
{
    using Clock = OlvexHidManager::Clock;

    static constexpr juce::uint32 unreachableRetryMs = OlvexHidManager::unreachableRetryMs;
    static constexpr const char* accessHint = OlvexHidManager::accessHint;

    /** A manager of the test's own on the given platform, beside the process-wide one. */
    static std::unique_ptr<OlvexHidManager> create (std::unique_ptr<HidPlatform> platform, Clock clock = {})
    {
        return std::unique_ptr<OlvexHidManager> (new OlvexHidManager (std::move (platform), std::move (clock)));
    }

    static OlvexHidManager* getInstance() { return OlvexHidManager::getInstance(); }
    static int users (const OlvexHidManager& m) noexcept { return m.users; }
    static void checkSerialNumbers (OlvexHidManager& m) { m.checkSerialNumbers(); }

    /** A report to the probe, made directly. */
    static void hidDeviceReceiveCallback (OlvexHidManager& m, char* in, int length, char*& out, int& outLength)
    {
        m.hidDeviceReceiveCallback (in, length, out, outLength);
    }
};
