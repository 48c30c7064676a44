/*
 * Builds the frames a simulated limiter unit sends and the platform that keeps its readings
 * moving. initialMainFrame fixes a unit's starting settings; meterFrameAt turns a time in seconds
 * into meter readings from sine waves, encoded as 16-bit words in the unit's steps. makeUnit puts
 * both frames and the standard frame periods on a new Unit. Platform keeps a locked list of units
 * with moving readings, and after each HID thread slice it gives every open one a fresh meter
 * frame before the base class's own slice work.
 */
#include "hardware/sim/SimulatedOlvexUnits.h"
#include "hardware/HidFrames.h"

namespace OlvexSimulatedUnits
{
namespace
{
    // Big-endian: the high byte goes at byte, the low byte at byte + 1, so 600 (0x0258) is stored
    // as 0x02 then 0x58.
    void putWord (Unit::Frame& f, int byte, int value)
    {
        f[(size_t) byte] = (std::uint8_t) ((value >> 8) & 0xFF);
        f[(size_t) byte + 1] = (std::uint8_t) (value & 0xFF);
    }

    /** A reading in the unit's steps, as a 16-bit two's complement. */
    int steps (double value, double step)
    {
        // Adding ±0.5 before truncating rounds to the nearest step, away from zero at halves; the
        // clamp keeps the count within ±32767 and the mask gives the 16-bit pattern, so -2.0 at
        // step 0.1 gives -20, stored as 0xFFEC.
        return kr::truncToIntClamped (value / step + (value < 0 ? -0.5 : 0.5), -32767, 32767) & 0xFFFF;
    }
}

Unit::Frame initialMainFrame (int unitNumber)
{
    Unit::Frame f {};
    // Byte 0 is 0, the main-frame type, and bytes 1-2 hold the unit number as a big-endian word.
    f[0] = 0x00;
    putWord (f, 1, unitNumber);
    f[11] = 100;            // input level
    f[12] = 100;            // output level
    putWord (f, 13, 150);   // attack
    putWord (f, 15, 600);   // release
    f[17] = 50;             // veltrix
    f[18] = 0x00;           // width, centred
    f[19] = 7;
    f[20] = 7;
    f[21] = 16;   // odd stage
    f[22] = 5;
    f[23] = 5;
    f[24] = 12;            // even stage
    f[40] = 0x80 | 0x40;   // engaged, clipping stage on
    f[41] = 0x40;          // measuring at the output
    f[43] = 0x00;
    f[48] = 0x01;   // gain-reduction meter without zoom
    return f;
}

// Since swell and flutter both lie in 0..1, peakL stays between -20 and 1, and peakR lies up to
// 1.5 below it.
Unit::Frame meterFrameAt (double t, int frameNumber, int unitNumber)
{
    // Slow swells with a faster flutter on top; the second unit runs a little out of phase.
    const double phase = unitNumber * 0.37;
    const double swell = 0.5 + 0.5 * std::sin (t * 0.9 + phase);
    const double flutter = 0.5 + 0.5 * std::sin (t * 7.3 + 2.0 * phase);

    const double peakL = -20.0 + 18.0 * swell + 3.0 * flutter;
    const double peakR = peakL - 1.5 * (0.5 + 0.5 * std::sin (t * 3.1 + phase));
    const double rmsL = peakL - 8.0;
    const double rmsR = peakR - 8.0;
    const double holdL = juce::jmax (peakL, -20.0 + 21.0 * swell);
    const double holdR = juce::jmax (peakR, -20.0 + 20.0 * swell);
    // Gain reduction is 0 until peakL passes -8 and reaches 5.4 at the top peakL of 1; clip climbs
    // from 0 at peakL -2 to 1 at peakL 1.
    const double gr = juce::jmax (0.0, peakL + 8.0) * 0.6;
    const double clip = juce::jlimit (0.0, 1.0, (peakL + 2.0) / 3.0);

    Unit::Frame f {};
    // Only the low four bits of frameNumber are kept, moved to the high nibble; the frame type
    // sits in the low nibble, so frameNumber 0x13 with meter type 1 gives 0x31.
    f[0] = (std::uint8_t) (((frameNumber & 0x0F) << 4) | OlvexFrames::meterFrameType);
    putWord (f, 1, steps (gr, 0.007752));
    putWord (f, 3, steps (gr * 0.9, 0.007752));
    f[6] = (std::uint8_t) kr::truncToIntClamped (clip * 255.0, 0, 255);
    putWord (f, 7, steps (peakL, 0.1));
    putWord (f, 9, steps (peakR, 0.1));
    putWord (f, 11, steps (holdL, 0.1));
    putWord (f, 13, steps (holdR, 0.1));
    putWord (f, 15, steps (rmsL, 0.1));
    putWord (f, 17, steps (rmsR, 0.1));
    putWord (f, 19, steps (rmsL + 2.0, 0.1));
    putWord (f, 21, steps (rmsR + 2.0, 0.1));
    putWord (f, 45, steps ((rmsL + rmsR) * 0.5, 0.1));
    putWord (f, 47, steps ((rmsL + rmsR) * 0.5 + 2.0, 0.1));
    return f;
}

std::shared_ptr<Unit> makeUnit (int unitNumber)
{
    auto unit = std::make_shared<Unit> (unitNumber);
    // The frames are set before the periods, so the unit's first timed sends already carry them.
    unit->setMainFrame (initialMainFrame (unitNumber));
    unit->setMeterFrame (meterFrameAt (0.0, 0, unitNumber));
    unit->setMainFramePeriodMs (mainFramePeriodMs);
    unit->setMeterFramePeriodMs (meterFramePeriodMs);
    return unit;
}

//==============================================================================
Platform::Platform() : startSeconds (juce::Time::getMillisecondCounterHiRes() * 0.001) {}

Platform::~Platform() = default;

void Platform::setMovingReadings (const std::shared_ptr<Unit>& unit, int unitNumber, bool isMoving)
{
    // Any entry for this unit is removed first, so each unit is listed at most once; isMoving
    // false or a null unit only removes it.
    const std::lock_guard<std::mutex> sl (movingLock);
    moving.erase (std::remove_if (moving.begin(), moving.end(), [&] (const Moving& m) { return m.unit == unit; }), moving.end());

    if (isMoving && unit != nullptr)
        moving.push_back ({ unit, unitNumber });
}

void Platform::afterSlice()
{
    {
        const std::lock_guard<std::mutex> sl (movingLock);
        // t counts seconds from this platform's construction, so every moving unit shares one
        // timeline.
        const double t = juce::Time::getMillisecondCounterHiRes() * 0.001 - startSeconds;

        for (auto& m : moving)
        {
            // Units that are not open keep whatever meter frame they had last.
            if (! m.unit->isOpen())
                continue;

            // The unit advances the frame number itself as it sends; only the readings change.
            const auto current = m.unit->getMeterFrame();
            auto next = meterFrameAt (t, 0, m.unitNumber);
            // Byte 0 comes from the unit's current frame, so the new readings leave its frame
            // number and type as they were.
            next[0] = current[0];
            m.unit->setMeterFrame (next);
        }
    }

    // Runs after the lock scope has closed, so movingLock is never held during the base class's
    // slice work.
    SimulatedHidPlatform::afterSlice();
}
}
