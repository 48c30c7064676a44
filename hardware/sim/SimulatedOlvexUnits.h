#pragma once

#include <kr_hid/kr_hid.h>

/** Simulated units that behave like the limiter: they keep their own settings, take what they are
    sent, and send main frames and meter frames at a steady rate, with readings that move.

    A test fixture and a way to try the plug-in without hardware: only the simulated-units build
    of the plug-in and the tests contain it, never the product. */
namespace OlvexSimulatedUnits
{
using Unit = SimulatedHidPlatform::Unit;

constexpr int mainFramePeriodMs = 40;
constexpr int meterFramePeriodMs = 30;

/** A unit with the given number, plausible settings of its own and the steady frame rates. */
std::shared_ptr<Unit> makeUnit (int unitNumber);

/** The main frame of a unit with that number that nobody has touched yet. */
Unit::Frame initialMainFrame (int unitNumber);

/** The meter frame t seconds into a run, with frameNumber in bits 7-4 of byte 0. */
Unit::Frame meterFrameAt (double seconds, int frameNumber, int unitNumber);

/** A simulated platform whose units, given moving readings, get new readings before each
    meter frame, on the HID thread. */
class Platform : public SimulatedHidPlatform
{
public:
    Platform();
    ~Platform() override;

    /** Any thread. */
    void setMovingReadings (const std::shared_ptr<Unit>& unit, int unitNumber, bool moving);

protected:
    void afterSlice() override;

private:
    struct Moving
    {
        std::shared_ptr<Unit> unit;
        int unitNumber;
    };

    std::mutex movingLock;
    std::vector<Moving> moving;
    const double startSeconds;
};
}
