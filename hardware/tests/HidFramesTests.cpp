/*
 * Checks the codecs and frame helpers that turn plugin parameter values into fields of a 64-byte
 * HID frame and back. Automatable parameters map a normalised float to an integer field and back.
 * Non-automatable ones map a juce::var, and meter readings decode raw words to scaled doubles.
 * Descriptors in the read and write order tables locate each field by kind (bits under a mask, one
 * byte, or a two-byte word), and each writer must leave all other bits alone. The last test builds
 * the answer frame from the plugin defaults on top of a unit frame.
 */
#include <gtest/gtest.h>
#include "hardware/HidFrames.h"
#include "plugin/ParamData.h"

using namespace OlvexFrames;
using namespace OlvexHidCodecs;
namespace P = ParamData;

namespace
{
using Frame = std::array<char, 64>;

// Sets every byte to fill, then overwrites the listed (index, value) pairs in order, so a repeated
// index keeps its last value. Values are truncated to char, so 0xFF and -1 give the same byte.
Frame frameOf (std::initializer_list<std::pair<int, int>> bytes, int fill = 0)
{
    Frame f;
    f.fill ((char) fill);

    for (auto [index, value] : bytes)
        f[(size_t) index] = (char) value;

    return f;
}

// One row of the encode table: a parameter index, the normalised value going in, and the field
// value expected out.
struct EncodeCase
{
    int index;
    float value;
    int field;
};
// The reverse of EncodeCase: a field value going in and the normalised value expected out.
struct DecodeCase
{
    int index;
    int field;
    float value;
};
}

TEST (HidCodecs, AutomatableEncodersGiveTheFieldValues)
{
    // Worked rows: inputLevel 0.75 × 200 gives 150, attack 0.06 × 2500 gives 150, and release 6/13
    // × 1300 gives 600. Width maps 0..1 onto -80..+80 and keeps the low byte, so 0.25 gives -40 =
    // 0xD8 and 0.0 gives -80 = 0xB0, while 0.503 still rounds to 0x00. Engage turns to 0x80 only
    // above 0.5. Snapshots has no field and gives -1.
    const EncodeCase cases[] = {
        { P::engage, 0.5f, 0 },
        { P::engage, 0.5001f, 0x80 },
        { P::engage, 1.0f, 0x80 },
        { P::iRelease, 0.75f, 0x10 },
        { P::clippingEngage, 1.0f, 0x40 },
        { P::msProcessing, 1.0f, 0x20 },
        { P::oddEngage, 1.0f, 0x08 },
        { P::evenEngage, 1.0f, 0x04 },
        { P::evenEngage, 0.0f, 0 },
        { P::inputLevel, 0.75f, 150 },
        { P::inputLevel, 1.0f, 200 },
        { P::outputLevel, 0.0f, 0 },
        { P::attack, 0.0f, 1 },
        { P::attack, 0.06f, 150 },
        { P::attack, 1.0f, 2500 },
        { P::release, 0.0f, 10 },
        { P::release, 6.0f / 13.0f, 600 },
        { P::release, 1.0f, 1300 },
        { P::veltrix, 0.06f, 6 },
        { P::veltrix, 1.0f, 100 },
        { P::width, 0.0f, 0xB0 },
        { P::width, 0.25f, 0xD8 },
        { P::width, 0.5f, 0x00 },
        { P::width, 0.503f, 0x00 },
        { P::width, 0.75f, 0x28 },
        { P::width, 1.0f, 0x50 },
        { P::oddDrive, 0.0f, 1 },
        { P::oddDrive, 0.3f, 7 },
        { P::oddDrive, 1.0f, 21 },
        { P::evenAmount, 0.1f, 3 },
        { P::oddFrequency, 0.0f, 1 },
        { P::oddFrequency, 0.613f, 20 },
        { P::evenFrequency, 1.0f, 32 },
        { P::snapshots, 0.7f, -1 },
    };

    // Each row goes through both the direct function and the lambda fetched for its index, so the
    // two paths must agree.
    for (auto& c : cases)
    {
        EXPECT_EQ (encodeAutomatable (c.index, c.value), c.field) << P::paramName[c.index] << " " << c.value;
        EXPECT_EQ (getLambdaHidFloatToInt (c.index) (c.value), c.field) << P::paramName[c.index];
    }
}

TEST (HidCodecs, AutomatableDecodersGiveTheNormalisedValues)
{
    // Some decodes land mid-step: release 1300 gives 1300.5/1300 and oddFrequency 1 gives 0.5/31,
    // so results can exceed 1.0. Width bytes above 0x50 are taken as negative: 0x51 is -175,
    // giving (-175 + 80) / 160 = -0.59375, and 0xAF is -81, giving -0.00625.
    const DecodeCase cases[] = {
        { P::engage, 0x80, 1.0f },
        { P::engage, 0, 0.0f },
        { P::evenEngage, 0x04, 1.0f },
        { P::inputLevel, 150, 0.75f },
        { P::outputLevel, 200, 1.0f },
        { P::attack, 1, 0.0004f },
        { P::attack, 2500, 1.0f },
        { P::release, 1300, 1300.5f / 1300.0f },
        { P::veltrix, 6, 0.06f },
        { P::width, 0xB0, 0.0f },
        { P::width, 0x00, 0.5f },
        { P::width, 0x50, 1.0f },
        { P::width, 0x51, -0.59375f },
        { P::width, 0xAF, -0.00625f },
        { P::oddDrive, 1, 0.01f },
        { P::oddAmount, 7, 0.3f },
        { P::evenDrive, 21, 1.0f },
        { P::oddFrequency, 1, 0.5f / 31.0f },
        { P::evenFrequency, 32, 31.5f / 31.0f },
        { P::snapshots, 5, -1.0f },
    };

    for (auto& c : cases)
    {
        EXPECT_EQ (decodeAutomatable (c.index, c.field), c.value) << P::paramName[c.index] << " " << c.field;
        EXPECT_EQ (getLambdaHidIntToFloat (c.index) (c.field), c.value) << P::paramName[c.index];
    }

    // The same two mid-step results, pinned as decimals.
    EXPECT_NEAR (decodeAutomatable (P::release, 1300), 1.000385f, 1.0e-6f);
    EXPECT_NEAR (decodeAutomatable (P::oddFrequency, 1), 0.016129f, 1.0e-6f);
}

TEST (HidCodecs, EveryInRangeFieldValueSurvivesDecodeAndEncode)
{
    struct Range
    {
        int index, lo, hi;
    };
    // The field ranges that must survive decode followed by encode unchanged. Release stops at
    // 1299 and oddDrive starts at 2, so those end values are not round-tripped here.
    const Range ranges[] = { { P::inputLevel, 0, 200 }, { P::attack, 1, 2500 }, { P::release, 10, 1299 }, { P::veltrix, 0, 100 }, { P::oddDrive, 2, 21 }, { P::oddFrequency, 1, 32 } };

    for (auto& r : ranges)
        for (int n = r.lo; n <= r.hi; ++n)
            ASSERT_EQ (encodeAutomatable (r.index, decodeAutomatable (r.index, n)), n) << P::paramName[r.index];

    // Width values -80..+80 are given as their low bytes, e.g. -1 as 0xFF and -80 as 0xB0.
    for (int w = -80; w <= 80; ++w)
        ASSERT_EQ (encodeAutomatable (P::width, decodeAutomatable (P::width, w & 0xFF)), w & 0xFF) << w;
}

TEST (HidCodecs, ValuesOutsideZeroToOneStayInsideTheirField)
{
    // Inputs outside 0..1, including ±infinity and NaN, must still encode into 0..limit.
    const float odd[] = { -1.0f, 1.5f, 1.0e9f, -1.0e9f, std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() };
    // The largest legal field value per index, in index order. The loop reads limit[i] for every
    // index below P::snapshots, so a parameter added before snapshots needs its own entry here.
    const int limit[] = { 0x80, 200, 200, 2500, 0x10, 1300, 0x40, 100, 0x20, 0xFF, 0x08, 21, 21, 32, 0x04, 21, 21, 32 };

    for (int i = 0; i < P::snapshots; ++i)
    {
        for (auto v : odd)
        {
            const auto n = encodeAutomatable (i, v);
            EXPECT_GE (n, 0) << P::paramName[i] << " " << v;
            EXPECT_LE (n, limit[i]) << P::paramName[i] << " " << v;
        }
    }

    EXPECT_EQ (encodeAutomatable (P::width, 3.0f), 0x50);    // clamped to +80, low byte
    EXPECT_EQ (encodeAutomatable (P::width, -3.0f), 0xB0);   // clamped to -80, low byte
    // An index past the table, or a negative one, gives -1 in either direction.
    EXPECT_EQ (encodeAutomatable (42, 0.5f), -1);
    EXPECT_EQ (decodeAutomatable (-1, 3), -1.0f);
}

TEST (HidCodecs, NonAutomatableCodecs)
{
    struct Case
    {
        int index;
        juce::var value;
        int field;
        juce::var decoded;
    };
    // Each case encodes a var (int, double or bool) and decodes the field back. The decoded var
    // must equal the expected one and match its bool-ness, so colorsEnable comes back as a bool.
    // Fields sit at bit positions: kMeterMode 2 gives 0x40 and 3 gives 0x60, while kMeterHoldTime
    // 1 gives 0x08 and 3 gives 0x18.
    const Case cases[] = {
        { P::measurePoint, 1, 0x40, 1 },
        { P::measurePoint, 0, 0, 0 },
        { P::mainScaleType, 1.0, 0x02, 1 },
        { P::mainScalePeakHoldTime, true, 0x04, 1 },
        { P::kMeterRmsMode, 1, 0x80, 1 },
        { P::kMeterMode, 2, 0x40, 2 },
        { P::kMeterMode, 3.0, 0x60, 3 },
        { P::kMeterHoldTime, 1, 0x08, 1 },
        { P::kMeterHoldTime, 3, 0x18, 3 },
        { P::colorsEnable, true, 0x02, true },
        { P::colorsEnable, false, 0, false },
    };

    for (auto& c : cases)
    {
        EXPECT_EQ (getNonAutomatableLambdaHidVarToInt (c.index) (c.value), c.field) << P::naParamName[c.index];
        const auto decoded = getNonAutomatableLambdaHidIntToVar (c.index) (c.field);
        EXPECT_EQ (decoded, c.decoded) << P::naParamName[c.index];
        EXPECT_EQ (decoded.isBool(), c.decoded.isBool()) << P::naParamName[c.index];
    }

    // Out-of-range settings never reach the neighbouring bits.
    EXPECT_EQ (encodeNonAutomatable (P::kMeterMode, 7), 0x60);
    // Mode 7 is held at mode 3's pattern 0x60, a negative hold time gives 0, and a string var
    // gives 0.
    EXPECT_EQ (encodeNonAutomatable (P::kMeterHoldTime, -4), 0);
    EXPECT_EQ (encodeNonAutomatable (P::kMeterMode, juce::var ("x")), 0);

    // grMeterZoom decodes inverted: a clear bit gives true and 0x01 gives false.
    EXPECT_EQ (decodeNonAutomatable (P::grMeterZoom, 0), juce::var (true));
    EXPECT_EQ (decodeNonAutomatable (P::grMeterZoom, 0x01), juce::var (false));

    // These indices have no encoder, and each gives -1.
    for (int index : { (int) P::grMeterZoom, (int) P::meterGrL, (int) P::meterFrameNo, (int) P::metersView })
        EXPECT_EQ (encodeNonAutomatable (index, 1), -1) << P::naParamName[index];
}

TEST (HidCodecs, MeterReadings)
{
    struct Case
    {
        int index;
        int raw;
        double value;
    };
    // signedReading turns each raw word into a signed value, which is then scaled: gain reduction
    // by 0.007752, peak and RMS by 0.1. 0x8000 stays +32768 (about 254.0175), 0xFFFF is -1, and
    // 0x10000 - 1440 is -1440, giving -144.0. Clip decodes 255 to 1.0, and frame number 0xA0
    // decodes to 10.0. The expected values are float products widened to double and compared
    // exactly.
    const Case cases[] = {
        { P::meterGrL, 0x8000, (double) (32768.0f * 0.007752f) },
        { P::meterGrR, 0xFFFF, (double) (-1.0f * 0.007752f) },
        { P::meterGrL, 0x0081, (double) (129.0f * 0.007752f) },
        { P::meterPeakL, 0x10000 - 1440, (double) (-1440.0f * 0.1f) },
        { P::meterRmsMonoPh, 0x8001, (double) (-32767.0f * 0.1f) },
        { P::meterClip, 255, 1.0 },
        { P::meterClip, 0, 0.0 },
        { P::meterFrameNo, 0xA0, 10.0 },
    };

    for (auto& c : cases)
    {
        const auto v = decodeNonAutomatable (c.index, c.raw);
        // Every reading, clip and frame number included, must come back as a double var.
        EXPECT_TRUE (v.isDouble()) << P::naParamName[c.index];
        EXPECT_EQ ((double) v, c.value) << P::naParamName[c.index] << " " << c.raw;
    }

    EXPECT_NEAR ((double) decodeNonAutomatable (P::meterGrL, 0x8000), 254.0175, 1.0e-4);
    EXPECT_NEAR ((double) decodeNonAutomatable (P::meterGrL, 0x0081), 1.000008, 1.0e-6);
    EXPECT_NEAR ((double) decodeNonAutomatable (P::meterPeakR, 0x10000 - 1440), -144.0, 1.0e-4);
}

TEST (HidFrames, SignedReadingAndUnitNumber)
{
    // 0x8000 maps to +32768, while 0x8001..0xFFFF map to -32767..-1.
    EXPECT_EQ (signedReading (0x8000), 32768);
    EXPECT_EQ (signedReading (0x8001), -32767);
    EXPECT_EQ (signedReading (0xFFFF), -1);
    EXPECT_EQ (signedReading (0x7FFF), 32767);

    // Bytes 1 and 2 form the unit number, high byte first: 0x12 and 0x34 give 0x1234.
    const auto f = frameOf ({ { 1, 0x12 }, { 2, 0x34 } });
    EXPECT_EQ (readUnitNumber (f.data()), 0x1234);
}

TEST (HidFrames, FrameTypeNeedsSixtyFourBytes)
{
    // A type is given only for a non-null frame of exactly 64 bytes. Byte 0 of 0x71 gives
    // meterFrameType, 0xF0 gives mainFrameType, and 0x02 comes back as 2.
    const auto meter = frameOf ({ { 0, 0x71 } });
    EXPECT_EQ (frameType (meter.data(), 64), meterFrameType);
    EXPECT_EQ (frameType (meter.data(), 63), -1);
    EXPECT_EQ (frameType (meter.data(), 65), -1);
    EXPECT_EQ (frameType (nullptr, 64), -1);
    EXPECT_EQ (frameType (frameOf ({ { 0, 0xF0 } }).data(), 64), mainFrameType);
    EXPECT_EQ (frameType (frameOf ({ { 0, 0x02 } }).data(), 64), 2);
}

TEST (HidFrames, FieldWritersTouchOnlyTheirBits)
{
    // The list holds one table, and the loop checks its first 26 descriptors.
    for (auto* order : { mainFrameWriteOrder })
    {
        for (int i = 0; i < 26; ++i)
        {
            const auto& field = order[i];

            // Fills of 0x00 and 0xFF reveal stray bits both set and cleared. The values -1,
            // 0x7FFFFFFF and 0x12345 overflow every field width.
            for (int fill : { 0x00, 0xFF })
            {
                for (int value : { 0, -1, 0x7FFFFFFF, 0x12345 })
                {
                    auto frame = frameOf ({}, fill);
                    const auto before = frame;
                    writeField (frame.data(), field, value);

                    for (int b = 0; b < 64; ++b)
                    {
                        // The bits the field may change in byte b: its mask for a bits field, the
                        // whole byte for a byte field, and two bytes from field.byte for a word.
                        int allowed = 0;

                        if (field.kind == FieldKind::bits && b == field.byte)
                            allowed = field.mask;
                        if (field.kind == FieldKind::byte && b == field.byte)
                            allowed = 0xFF;
                        if (field.kind == FieldKind::word && (b == field.byte || b == field.byte + 1))
                            allowed = 0xFF;

                        // XOR marks the changed bits, and any of them outside allowed fails the
                        // check.
                        EXPECT_EQ ((frame[(size_t) b] ^ before[(size_t) b]) & ~allowed & 0xFF, 0)
                            << "field " << field.index << " byte " << b << " value " << value;
                    }
                }
            }
        }
    }

    // 0x98 holds RMS 0x80 and hold 0x18 with the mode bits clear, so writing mode 0x40 gives 0x98
    // | 0x40 = 0xD8.
    auto frame = frameOf ({ { 43, 0x98 } });
    getNonAutomatableLambdaUpdateFrame (P::kMeterMode) (frame.data(), 0x40);
    EXPECT_EQ ((std::uint8_t) frame[43], 0xD8);   // RMS mode and hold time left as they were

    // Writers for fields with no place in the main frame change nothing, even when given a nonzero
    // value.
    frame = frameOf ({}, 0x5A);
    getNonAutomatableLambdaUpdateFrame (P::grMeterZoom) (frame.data(), 0);
    getNonAutomatableLambdaUpdateFrame (P::meterGrL) (frame.data(), 0x1234);
    getLambdaUpdateFrame (P::snapshots) (frame.data(), 0x1234);
    EXPECT_EQ (frame, frameOf ({}, 0x5A));
}

TEST (HidFrames, ReadersFindEveryField)
{
    // Byte 40 = 0x82 holds both engage (0x80) and colorsEnable (0x02). Bytes 13-14 form the word
    // 0x09C4 = 2500 for attack. Byte 43 = 0x58 splits into mode 0x40, hold 0x18 and RMS 0.
    auto frame = frameOf ({ { 40, 0x80 | 0x02 }, { 11, 150 }, { 13, 0x09 }, { 14, 0xC4 }, { 18, 0xB0 }, { 41, 0x40 }, { 43, 0x40 | 0x18 }, { 48, 0x01 } });
    std::map<std::pair<bool, int>, int> got;

    for (auto& field : mainFrameReadOrder)
        got[{ field.automatable, field.index }] = readField (frame.data(), field);

    // 26 distinct (automatable, index) keys mean no field appears twice in the read order.
    EXPECT_EQ (got.size(), 26u);
    EXPECT_EQ ((got[{ true, P::engage }]), 0x80);
    EXPECT_EQ ((got[{ true, P::iRelease }]), 0);
    EXPECT_EQ ((got[{ true, P::inputLevel }]), 150);
    EXPECT_EQ ((got[{ true, P::attack }]), 2500);
    EXPECT_EQ ((got[{ true, P::width }]), 0xB0);
    EXPECT_EQ ((got[{ false, P::measurePoint }]), 0x40);
    EXPECT_EQ ((got[{ false, P::kMeterMode }]), 0x40);
    EXPECT_EQ ((got[{ false, P::kMeterHoldTime }]), 0x18);
    EXPECT_EQ ((got[{ false, P::kMeterRmsMode }]), 0);
    EXPECT_EQ ((got[{ false, P::colorsEnable }]), 0x02);
    EXPECT_EQ ((got[{ false, P::grMeterZoom }]), 0x01);

    // The meter readings in frame order, the frame number last.
    auto meter = frameOf ({ { 0, 0x51 }, { 1, 0xFA }, { 2, 0x60 }, { 6, 200 }, { 47, 0x01 }, { 48, 0x02 } });
    // order[0] reads bytes 1-2 as 0xFA60, and order[12] reads bytes 47-48 as 0x0102. The frame
    // number is the upper four bits of byte 0, so 0x51 reads as 0x50.
    EXPECT_EQ (meterFrameReadOrder[13].index, P::meterFrameNo);
    EXPECT_EQ (readField (meter.data(), meterFrameReadOrder[0]), 0xFA60);
    EXPECT_EQ (readField (meter.data(), meterFrameReadOrder[2]), 200);
    EXPECT_EQ (readField (meter.data(), meterFrameReadOrder[12]), 0x0102);
    EXPECT_EQ (readField (meter.data(), meterFrameReadOrder[13]), 0x50);

    // The first 13 reading descriptors follow the parameter indices upward from meterGrL.
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ (meterFrameReadOrder[i].index, P::meterGrL + i);
}

TEST (HidFrames, MeterFramesCompareOnTheirFirstFortyEightBytes)
{
    // Differences in bytes 48 and 63 have no effect, but a difference in byte 47 is enough to make
    // the frames unequal.
    const auto a = frameOf ({ { 0, 0x11 }, { 20, 7 } });
    auto b = a;
    b[48] = 9;
    b[63] = 1;
    EXPECT_TRUE (meterFramesEqual (a.data(), b.data()));
    b[47] = 1;
    EXPECT_FALSE (meterFramesEqual (a.data(), b.data()));
}

TEST (HidFrames, AnswerFrameForThePluginDefaults)
{
    // A unit frame with every byte set, so every bit that the answer must keep shows.
    auto frame = frameOf ({ { 0, 0x00 }, { 1, 0x01 }, { 2, 0x02 } }, 0xFF);

    // Each field gets its default through the same encode-then-write path as a live answer.
    // Non-automatable initial values pass through float before the var is built.
    for (auto& field : mainFrameWriteOrder)
    {
        const auto n = field.automatable
            ? getLambdaHidFloatToInt (field.index) (P::paramDefault[field.index])
            : getNonAutomatableLambdaHidVarToInt (field.index) (juce::var ((double) (float) (double) P::naParamInitialValue (field.index)));
        auto write = field.automatable ? getLambdaUpdateFrame (field.index) : getNonAutomatableLambdaUpdateFrame (field.index);
        write (frame.data(), n);
    }

    // Byte 0 is written last, with outputReportByte0, which the expected frame has as 0x80.
    frame[0] = (char) outputReportByte0;

    // Bytes 1-2 keep the unit number, and bytes that no field writes stay 0xFF. Words 0x0096 = 150
    // at bytes 13-14 and 0x0258 = 600 at bytes 15-16 are written whole. In shared bytes such as
    // 40, 41 and 43, the bits that no field owns keep their 1s.
    auto expected = frameOf ({ { 0, 0x80 }, { 1, 0x01 }, { 2, 0x02 }, { 11, 0 }, { 12, 150 }, { 13, 0x00 }, { 14, 0x96 }, { 15, 0x02 }, { 16, 0x58 }, { 17, 6 }, { 18, 0x00 }, { 19, 10 }, { 20, 12 }, { 21, 20 }, { 22, 7 }, { 23, 3 }, { 24, 3 }, { 40, 0x81 }, { 41, 0xB9 }, { 43, 0x0F } }, 0xFF);

    // Bytes are compared one at a time, so a failure names the byte.
    for (int b = 0; b < 64; ++b)
        EXPECT_EQ ((std::uint8_t) frame[(size_t) b], (std::uint8_t) expected[(size_t) b]) << "byte " << b;
}
