/*
 * Places each value that the unit exchanges within the 64-byte reports, and converts it between
 * the plug-in's form and the unit's raw numbers. OlvexFrames gives each value a Field (automatable
 * flag, parameter index, kind, byte offset, mask), which readField and writeField use; three
 * tables fix the order in which main and meter frames are read and written. OlvexHidCodecs encodes
 * and decodes by index, automatable values as normalised floats and the others as vars, and wraps
 * those conversions and the field writes in lambdas that the link objects keep. Bit fields are
 * encoded already shifted into their mask, so writeField merges them without shifting.
 */
#include "hardware/HidFrames.h"
#include "plugin/ParamData.h"

namespace OlvexFrames
{
namespace
{
    using P = ParamData::AutomatableParamIndex;
    using N = ParamData::NotAutomatableParamEnum;

    // The two helpers differ only in the automatable flag. The mask is used only by bits fields.
    constexpr Field autoField (int index, FieldKind kind, int byte, int mask = 0) { return { true, index, kind, byte, mask }; }
    constexpr Field naField (int index, FieldKind kind, int byte, int mask = 0) { return { false, index, kind, byte, mask }; }

    // automatableField and the order tables index this table by parameter index, so entry i must
    // describe parameter i. Six switches share byte 40, each with its own bit. "snapshots" has
    // kind none, so it is never read or written.
    constexpr Field automatableFields[ParamData::numAutomatableParams] = {
        autoField (P::engage, FieldKind::bits, 40, 0x80),
        autoField (P::inputLevel, FieldKind::byte, 11),
        autoField (P::outputLevel, FieldKind::byte, 12),
        autoField (P::attack, FieldKind::word, 13),
        autoField (P::iRelease, FieldKind::bits, 40, 0x10),
        autoField (P::release, FieldKind::word, 15),
        autoField (P::clippingEngage, FieldKind::bits, 40, 0x40),
        autoField (P::veltrix, FieldKind::byte, 17),
        autoField (P::msProcessing, FieldKind::bits, 40, 0x20),
        autoField (P::width, FieldKind::byte, 18),
        autoField (P::oddEngage, FieldKind::bits, 40, 0x08),
        autoField (P::oddDrive, FieldKind::byte, 19),
        autoField (P::oddAmount, FieldKind::byte, 20),
        autoField (P::oddFrequency, FieldKind::byte, 21),
        autoField (P::evenEngage, FieldKind::bits, 40, 0x04),
        autoField (P::evenDrive, FieldKind::byte, 22),
        autoField (P::evenAmount, FieldKind::byte, 23),
        autoField (P::evenFrequency, FieldKind::byte, 24),
        autoField (P::snapshots, FieldKind::none, 0),
    };

    // Byte 41 carries three settings and byte 43 three more. kMode (0x60) and kHoldTime (0x18) are
    // two-bit fields, and colorsEnable shares byte 40 with the switches.
    constexpr Field measurePoint = naField (N::measurePoint, FieldKind::bits, 41, 0x40);
    constexpr Field scaleType = naField (N::mainScaleType, FieldKind::bits, 41, 0x02);
    constexpr Field peakHold = naField (N::mainScalePeakHoldTime, FieldKind::bits, 41, 0x04);
    constexpr Field kRmsMode = naField (N::kMeterRmsMode, FieldKind::bits, 43, 0x80);
    constexpr Field kMode = naField (N::kMeterMode, FieldKind::bits, 43, 0x60);
    constexpr Field kHoldTime = naField (N::kMeterHoldTime, FieldKind::bits, 43, 0x18);
    constexpr Field colorsEnable = naField (N::colorsEnable, FieldKind::bits, 40, 0x02);
    // No encoder handles this field, so it is only ever read.
    constexpr Field grMeterZoom = naField (N::grMeterZoom, FieldKind::bits, 48, 0x01);

    // The readings in byte order. Each word is two bytes, high byte first. The frame number is the
    // high nibble of byte 0, whose low nibble is the frame type.
    constexpr Field meterFields[14] = {
        naField (N::meterGrL, FieldKind::word, 1),
        naField (N::meterGrR, FieldKind::word, 3),
        naField (N::meterClip, FieldKind::byte, 6),
        naField (N::meterPeakL, FieldKind::word, 7),
        naField (N::meterPeakR, FieldKind::word, 9),
        naField (N::meterPeakPhL, FieldKind::word, 11),
        naField (N::meterPeakPhR, FieldKind::word, 13),
        naField (N::meterRmsL, FieldKind::word, 15),
        naField (N::meterRmsR, FieldKind::word, 17),
        naField (N::meterRmsPhL, FieldKind::word, 19),
        naField (N::meterRmsPhR, FieldKind::word, 21),
        naField (N::meterRmsMono, FieldKind::word, 45),
        naField (N::meterRmsMonoPh, FieldKind::word, 47),
        naField (N::meterFrameNo, FieldKind::bits, 0, 0xF0),
    };

    /** Slot of a reading in meterFields, which lists them in frame order. */
    int meterSlot (int index) noexcept
    {
        for (int i = 0; i < 14; ++i)
            if (meterFields[i].index == index)
                return i;

        // An index that is not listed gets slot 0, meterGrL's field.
        return 0;
    }

    // The cast through uint8_t makes bytes above 0x7F come back as 128 to 255 rather than as
    // negative numbers.
    constexpr int readByte (const char* frame, int index) noexcept { return (int) (std::uint8_t) frame[index]; }
}

// Switches first, then levels and times, then the eight non-automatable settings; "snapshots" is
// left out, giving 6 + 12 + 8 = 26 entries.
const Field mainFrameReadOrder[26] = {
    automatableFields[P::engage], automatableFields[P::iRelease], automatableFields[P::clippingEngage],
    automatableFields[P::msProcessing], automatableFields[P::oddEngage], automatableFields[P::evenEngage],
    automatableFields[P::inputLevel], automatableFields[P::outputLevel], automatableFields[P::attack],
    automatableFields[P::release], automatableFields[P::veltrix], automatableFields[P::width],
    automatableFields[P::oddDrive], automatableFields[P::oddAmount], automatableFields[P::oddFrequency],
    automatableFields[P::evenDrive], automatableFields[P::evenAmount], automatableFields[P::evenFrequency],
    measurePoint, scaleType, peakHold, kRmsMode, kMode, kHoldTime, colorsEnable, grMeterZoom
};

// The automatable fields in parameter order ("snapshots" writes nothing), then the seven settings
// the unit takes. Their order, with kMode ahead of kRmsMode, sets the order of the bridge's
// writtenValues.
const Field mainFrameWriteOrder[26] = {
    automatableFields[0], automatableFields[1], automatableFields[2], automatableFields[3], automatableFields[4],
    automatableFields[5], automatableFields[6], automatableFields[7], automatableFields[8], automatableFields[9],
    automatableFields[10], automatableFields[11], automatableFields[12], automatableFields[13], automatableFields[14],
    automatableFields[15], automatableFields[16], automatableFields[17], automatableFields[18],
    measurePoint, scaleType, peakHold, kMode, kRmsMode, kHoldTime, colorsEnable
};

const Field meterFrameReadOrder[14] = {
    meterFields[0], meterFields[1], meterFields[2], meterFields[3], meterFields[4], meterFields[5], meterFields[6],
    meterFields[7], meterFields[8], meterFields[9], meterFields[10], meterFields[11], meterFields[12], meterFields[13]
};

int frameType (const char* report, int length) noexcept
{
    // A null report, or one not exactly frameSize bytes long, gives -1.
    if (report == nullptr || length != frameSize)
        return -1;

    return readByte (report, 0) & 0x0F;
}

int signedReading (int raw) noexcept
{
    raw &= 0xFFFF;
    // This is 16-bit two's complement except for 0x8000, which stays at +32768. For example,
    // 0xFFFF gives -1 and 0x8001 gives -32767, so the range is -32767 to 32768.
    return raw >= 0x8001 ? raw - 65536 : raw;
}

int readUnitNumber (const char* frame) noexcept
{
    // Bytes 1 and 2, high byte first: 0xFF, 0xFE gives -2.
    return signedReading ((readByte (frame, 1) << 8) | readByte (frame, 2));
}

bool meterFramesEqual (const char* a, const char* b) noexcept
{
    return std::memcmp (a, b, (size_t) meterCompareBytes) == 0;
}

int readField (const char* frame, const Field& field) noexcept
{
    switch (field.kind)
    {
        // The masked bits stay in place and are not shifted: byte 43 = 0x4A with mask 0x60 gives
        // 0x40.
        case FieldKind::bits: return readByte (frame, field.byte) & field.mask;
        case FieldKind::byte: return readByte (frame, field.byte);
        // High byte first: 0x01, 0x2C reads as 300.
        case FieldKind::word: return (readByte (frame, field.byte) << 8) | readByte (frame, field.byte + 1);
        case FieldKind::none: break;
    }

    return 0;
}

void writeField (char* frame, const Field& field, int value) noexcept
{
    switch (field.kind)
    {
        case FieldKind::bits:
            // Only the masked bits change, so the other fields in the same byte keep their bits.
            // The value must already be in position, as the encoders give it.
            frame[field.byte] = (char) ((readByte (frame, field.byte) & ~field.mask) | (value & field.mask));
            break;

        case FieldKind::byte:
            frame[field.byte] = (char) (value & 0xFF);
            break;

        case FieldKind::word:
            // High byte first, matching readField.
            frame[field.byte] = (char) ((value >> 8) & 0xFF);
            frame[field.byte + 1] = (char) (value & 0xFF);
            break;

        case FieldKind::none:
            break;
    }
}

const Field* automatableField (int index) noexcept
{
    // An index out of range gives nullptr.
    if (index < 0 || index >= ParamData::numAutomatableParams)
        return nullptr;

    return &automatableFields[index];
}

const Field* nonAutomatableField (int index) noexcept
{
    switch (index)
    {
        case N::measurePoint: return &measurePoint;
        case N::mainScaleType: return &scaleType;
        case N::mainScalePeakHoldTime: return &peakHold;
        case N::kMeterRmsMode: return &kRmsMode;
        case N::kMeterMode: return &kMode;
        case N::kMeterHoldTime: return &kHoldTime;
        case N::colorsEnable: return &colorsEnable;
        case N::grMeterZoom: return &grMeterZoom;
        default: break;
    }

    // The readings are found by their slot in meterFields.
    if (index >= N::meterGrL && index <= N::meterFrameNo)
        return &meterFields[meterSlot (index)];

    return nullptr;
}
}

//==============================================================================
namespace OlvexHidCodecs
{
namespace
{
    using P = ParamData::AutomatableParamIndex;
    using N = ParamData::NotAutomatableParamEnum;

    // Above 0.5 the switch is on, encoded as the field's own bit.
    int switchBits (float v, int mask) noexcept { return v > 0.5f ? mask : 0; }
    int trunc (float x, int lo, int hi) noexcept { return kr::truncToIntClamped ((double) x, lo, hi); }
    float switchValue (int n) noexcept { return n != 0 ? 1.0f : 0.0f; }

    // A var counts as set when its number is not zero.
    bool varIsSet (const juce::var& x) noexcept { return kr::varToFiniteDouble (x, 0.0) != 0.0; }

    double meterWord (int n, float factor) noexcept
    {
        // The raw word is made signed first, then scaled.
        return (double) ((float) OlvexFrames::signedReading (n) * factor);
    }
}

int encodeAutomatable (int index, float v) noexcept
{
    switch (index)
    {
        case P::engage: return switchBits (v, 0x80);
        case P::iRelease: return switchBits (v, 0x10);
        case P::clippingEngage: return switchBits (v, 0x40);
        case P::msProcessing: return switchBits (v, 0x20);
        case P::oddEngage: return switchBits (v, 0x08);
        case P::evenEngage: return switchBits (v, 0x04);
        case P::inputLevel:
        // v = 0.5 gives 100.5, clamped to 0-200; decoding 100 gives 0.5 again.
        case P::outputLevel: return trunc (v * 200.0f + 0.5f, 0, 200);
        // The range starts at 1, so v = 0 encodes as 1, which decodes to 0.0004.
        case P::attack: return trunc (v * 2500.0f + 0.5f, 1, 2500);
        // No half step is added here. The decoder adds half a step instead: n = 100 decodes to
        // 100.5 / 1300, which encodes back to 100.
        case P::release: return trunc (v * 1300.0f, 10, 1300);
        case P::veltrix: return trunc (v * 100.0f + 0.5f, 0, 100);
        case P::width:
        {
            // The half step takes the sign of v * 160 - 80: v = 0.25 gives -40.5 before
            // truncation.
            const float h = v > 0.5f ? 0.5f : -0.5f;
            // & 0xFF keeps a negative value as a two's-complement byte: -40 becomes 216 (0xD8).
            return trunc (v * 160.0f - 80.0f + h, -80, 80) & 0xFF;
        }
        case P::oddDrive:
        case P::oddAmount:
        case P::evenDrive:
        // Raw values run from 1 to 21, with 1 standing for the lowest setting.
        case P::evenAmount: return trunc (v * 20.0f + 0.5f + 1.0f, 1, 21);
        case P::oddFrequency:
        // Raw values run from 1 to 32.
        case P::evenFrequency: return trunc (v * 31.0f + 1.0f, 1, 32);
        // An index with no field value, such as "snapshots", gives -1.
        default: return -1;
    }
}

float decodeAutomatable (int index, int n) noexcept
{
    switch (index)
    {
        case P::engage:
        case P::iRelease:
        case P::clippingEngage:
        case P::msProcessing:
        case P::oddEngage:
        case P::evenEngage: return switchValue (n);
        case P::inputLevel:
        case P::outputLevel: return (float) n * 0.005f;
        case P::attack: return (float) n * 0.0004f;
        case P::release: return ((float) n + 0.5f) / 1300.0f;
        case P::veltrix: return (float) n * 0.01f;
        case P::width:
        {
            // Bytes 81 and above are negative positions, (n - 256 + 80) * 0.00625, so 216 gives
            // 0.25. Bytes 0 to 80 give 0.5 to 1.0.
            const int c = n >= 81 ? -176 : 80;
            return (float) (n + c) * 0.00625f;
        }
        case P::oddDrive:
        case P::oddAmount:
        case P::evenDrive:
        // Raw 1 decodes to 0.01 rather than 0; raw 21 decodes to 1.0.
        case P::evenAmount: return juce::jmax (0.01f, (float) (n - 1) * 0.05f);
        case P::oddFrequency:
        // The result sits half a step below n / 31: n = 1 decodes to 0.5 / 31.
        case P::evenFrequency: return ((float) n - 0.5f) / 31.0f;
        default: return -1.0f;
    }
}

int encodeNonAutomatable (int index, const juce::var& x) noexcept
{
    switch (index)
    {
        case N::measurePoint: return varIsSet (x) ? 0x40 : 0;
        case N::mainScaleType: return varIsSet (x) ? 0x02 : 0;
        case N::mainScalePeakHoldTime: return varIsSet (x) ? 0x04 : 0;
        case N::kMeterRmsMode: return varIsSet (x) ? 0x80 : 0;
        // Clamped to 0-3, then shifted into bits 5 and 6: 2 gives 0x40.
        case N::kMeterMode: return (kr::varToIntClamped (x, 0, 3, 0) << 5) & 0x60;
        // Clamped to 0-3, then shifted into bits 3 and 4: 3 gives 0x18.
        case N::kMeterHoldTime: return (kr::varToIntClamped (x, 0, 3, 0) << 3) & 0x18;
        case N::colorsEnable: return varIsSet (x) ? 0x02 : 0;
        default: return -1;   // read only, or not in a frame
    }
}

juce::var decodeNonAutomatable (int index, int n)
{
    switch (index)
    {
        case N::measurePoint:
        case N::mainScaleType:
        case N::mainScalePeakHoldTime:
        // These four decode to the number 1 or 0; colorsEnable decodes to a bool.
        case N::kMeterRmsMode: return n != 0 ? 1 : 0;
        case N::kMeterMode: return (n & 0x60) >> 5;
        case N::kMeterHoldTime: return (n & 0x18) >> 3;
        case N::colorsEnable: return n != 0;
        // Inverted: zoom counts as set when its bit is clear.
        case N::grMeterZoom: return n == 0;
        case N::meterGrL:
        // The signed word is scaled by 0.007752.
        case N::meterGrR: return meterWord (n, 0.007752f);
        // Only the low byte counts, with 255 giving 1.0.
        case N::meterClip: return (double) ((float) (n & 0xFF) / 255.0f);
        case N::meterPeakL:
        case N::meterPeakR:
        case N::meterPeakPhL:
        case N::meterPeakPhR:
        case N::meterRmsL:
        case N::meterRmsR:
        case N::meterRmsPhL:
        case N::meterRmsPhR:
        case N::meterRmsMono:
        // Tenths: raw 0xFF9C is -100, which gives -10.0.
        case N::meterRmsMonoPh: return meterWord (n, 0.1f);
        // readField leaves the nibble in place (for example 0x30), and it is shifted down here to
        // 3.
        case N::meterFrameNo: return (double) ((n >> 4) & 0x0F);
        // An index with no decoding gives a void var.
        default: return {};
    }
}

FloatToInt getLambdaHidFloatToInt (int index)
{
    return [index] (float v) { return encodeAutomatable (index, v); };
}

IntToFloat getLambdaHidIntToFloat (int index)
{
    return [index] (int n) { return decodeAutomatable (index, n); };
}

UpdateFrame getLambdaUpdateFrame (int index)
{
    const auto* field = OlvexFrames::automatableField (index);

    // "snapshots" and out-of-range indices get a lambda that writes nothing.
    if (field == nullptr || field->kind == OlvexFrames::FieldKind::none)
        return [] (char*, int) {};

    // The lambda holds its own copy of the Field.
    const auto f = *field;
    return [f] (char* frame, int n) { OlvexFrames::writeField (frame, f, n); };
}

VarToInt getNonAutomatableLambdaHidVarToInt (int index)
{
    return [index] (const juce::var& x) { return encodeNonAutomatable (index, x); };
}

IntToVar getNonAutomatableLambdaHidIntToVar (int index)
{
    return [index] (int n) { return decodeNonAutomatable (index, n); };
}

UpdateFrame getNonAutomatableLambdaUpdateFrame (int index)
{
    // Only the settings travel to the unit; "GR METER ZOOM" and the readings are never written.
    if (encodeNonAutomatable (index, juce::var (0)) < 0)
        return [] (char*, int) {};

    // Each index that passed the test above has a case in nonAutomatableField, so this pointer is
    // not null.
    const auto f = *OlvexFrames::nonAutomatableField (index);
    return [f] (char* frame, int n) { OlvexFrames::writeField (frame, f, n); };
}
}
