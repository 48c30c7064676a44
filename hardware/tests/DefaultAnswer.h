#pragma once

#include <array>
#include <cstdint>

/** The answer a fresh plug-in instance sends to a unit's main frame: the frame, with every
    automatable parameter's default and every written display setting's initial value in their
    fields, and byte 0 set to 0x80. Spelled out byte by byte, so it checks the codecs as well.
    Plain C++: the end-to-end tests, which link nothing of the plug-in, use it too. */
namespace olvexframes
{
using Frame = std::array<std::uint8_t, 64>;

inline Frame defaultAnswerTo (const Frame& unitFrame)
{
    Frame a = unitFrame;
    a[0] = 0x80;
    a[11] = 0;      // INPUT LEVEL 0.0
    a[12] = 150;    // OUTPUT LEVEL 0.75
    a[13] = 0x00;   // ATTACK 0.06: 150
    a[14] = 0x96;
    a[15] = 0x02;   // RELEASE 6/13: 600
    a[16] = 0x58;
    a[17] = 6;      // VELTRIX 0.06
    a[18] = 0x00;   // WIDTH 0.5
    a[19] = 10;     // ODD DRIVE 0.45
    a[20] = 12;     // ODD AMOUNT 0.55
    a[21] = 20;     // ODD FREQUENCY 0.613
    a[22] = 7;      // EVEN DRIVE 0.3
    a[23] = 3;      // EVEN AMOUNT 0.1
    a[24] = 3;      // EVEN FREQUENCY 0.065
    // ENGAGE on; CLIPPING, MS, I-RELEASE, ODD, EVEN and COLORS ENABLE off; bit 0 is the unit's.
    a[40] = (std::uint8_t) ((unitFrame[40] & 0x01) | 0x80);
    // MEASURE POINT, MAIN SCALE TYPE and PEAK HOLD TIME 0; the other bits are the unit's.
    a[41] = (std::uint8_t) (unitFrame[41] & ~0x46);
    // K METER RMS MODE 0, K METER MODE 0, K METER HOLD TIME 1.
    a[43] = (std::uint8_t) ((unitFrame[43] & 0x07) | 0x08);
    return a;
}
}
