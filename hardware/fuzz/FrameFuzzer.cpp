// Arbitrary reports of any length, fed to the frame readers and to the unit-number probe.
#include "hardware/HidFrames.h"
#include "hardware/HidManager.h"
#include "hardware/tests/HidManagerTestAccess.h"

namespace juce
{
// Declared here so the probe's constructor can drain the message queue while it waits for the unit
// to be listed.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
// One manager on a simulated platform with a single unit numbered 1, built once and used for every
// input.
struct ProbeUnderTest
{
    ProbeUnderTest()
    {
        auto platform = std::make_unique<SimulatedHidPlatform>();
        platform->attach (std::make_shared<SimulatedHidPlatform::Unit> (1));
        manager = HidManagerTestAccess::create (std::move (platform));

        // The unit is listed by the refresh on the message thread, 100 ms after it attached.
        const auto end = juce::Time::getMillisecondCounter() + 5000;

        // Waits at most 5000 ms: each pass drains pending messages, then checks under deviceLock
        // whether a connection has been listed, sleeping 1 ms between passes; on timeout the
        // constructor returns with none listed.
        while (juce::Time::getMillisecondCounter() < end)
        {
            while (juce::dispatchNextMessageOnSystemQueue (true))
            {
            }

            const juce::ScopedLock sl (manager->deviceLock);

            if (! manager->connections.isEmpty())
                break;

            juce::Thread::sleep (1);
        }
    }

    /** Starts the probe again whenever a main frame has ended it. */
    void rearm()
    {
        const juce::ScopedLock sl (manager->deviceLock);

        for (auto* entry : manager->connections)
        {
            // Returns at the first entry whose user is the manager itself, leaving every entry
            // after it as it is.
            if (entry->user == manager.get())
                return;

            if (auto* device = manager->findDevice (entry->hidDevice))
            {
                // Clearing probed and closing the device lets checkSerialNumbers take the entry up
                // again.
                entry->probed = false;
                device->setState (HidDevice::closed);
            }
        }

        HidManagerTestAccess::checkSerialNumbers (*manager);
    }

    void feed (char* report, int length)
    {
        rearm();
        char answer[64];
        char* out = answer;
        // -1 is the "no answer" value the callback keeps; the check below traps if it changed or
        // if out was pointed elsewhere.
        int outLength = -1;
        const juce::ScopedLock sl (manager->deviceLock);
        HidManagerTestAccess::hidDeviceReceiveCallback (*manager, report, length, out, outLength);

        if (outLength != -1 || out != answer)
            __builtin_trap();   // the probe never answers
    }

    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<OlvexHidManager> manager;
};

// Kept across inputs and all zero at first; only its first meterCompareBytes are ever overwritten.
std::array<char, 64> lastMeter {};

void readFrames (const char* report, int length)
{
    const auto type = OlvexFrames::frameType (report, length);

    if (type == OlvexFrames::mainFrameType)
    {
        for (auto& field : OlvexFrames::mainFrameReadOrder)
        {
            // Every field is decoded through its codec and the result thrown away, so each decoder
            // sees every value the input holds.
            const auto n = OlvexFrames::readField (report, field);

            if (field.automatable)
                (void) OlvexHidCodecs::getLambdaHidIntToFloat (field.index) (n);
            else
                (void) OlvexHidCodecs::getNonAutomatableLambdaHidIntToVar (field.index) (n);
        }

        (void) OlvexFrames::readUnitNumber (report);

        // An answer built on it touches only the frame.
        std::array<char, 64> answer;
        std::memcpy (answer.data(), report, 64);

        // Multiplying by 977 pushes values far past each field's range, so writeField is fed
        // overflowing values as well.
        for (auto& field : OlvexFrames::mainFrameWriteOrder)
            OlvexFrames::writeField (answer.data(), field, OlvexFrames::readField (report, field) * 977);
    }
    else if (type == OlvexFrames::meterFrameType)
    {
        // The meter fields are decoded only when the compared bytes differ from the last meter
        // frame taken.
        if (! OlvexFrames::meterFramesEqual (report, lastMeter.data()))
        {
            std::memcpy (lastMeter.data(), report, OlvexFrames::meterCompareBytes);

            for (auto& field : OlvexFrames::meterFrameReadOrder)
                (void) OlvexHidCodecs::getNonAutomatableLambdaHidIntToVar (field.index) (OlvexFrames::readField (report, field));
        }
    }
}
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    // Static, so the wait for the unit happens on the first input only.
    static ProbeUnderTest probe;

    // Exactly the bytes given, so the sanitizers see any read past them.
    std::vector<char> report (data, data + size);
    // report holds exactly size bytes; the length passed on is capped at 4096 so it fits an int.
    const auto length = (int) std::min (size, (size_t) 4096);

    readFrames (report.data(), length);
    // The probe gets the same buffer and length after the frame readers.
    probe.feed (report.data(), length);
    return 0;
}
