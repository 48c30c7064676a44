#pragma once

#include <kr_core/kr_core.h>

#include <functional>

/** The unit's 64-byte reports: where each value sits in a main frame or a meter frame, and how
    a field is read from a frame and written into it. */
namespace OlvexFrames
{
constexpr int frameSize = 64;
constexpr int mainFrameType = 0;
constexpr int meterFrameType = 1;
/** Byte 0 of every output report. */
constexpr std::uint8_t outputReportByte0 = 0x80;
/** Meter frames are compared on bytes 0 to 47 only. */
constexpr int meterCompareBytes = 48;

enum class FieldKind
{
    none,   ///< carried by no field ("SNAPSHOTS")
    bits,   ///< the byte ANDed with mask, the bits left in place
    byte,   ///< 0 to 255
    word    ///< big-endian 16 bits at byte and byte + 1, 0 to 65535
};

struct Field
{
    bool automatable;
    int index;   ///< parameter index, automatable or not
    FieldKind kind;
    int byte;
    int mask;   ///< bits fields only
};

/** The frame type (bits 3-0 of byte 0) of a report of length bytes; -1 unless it is 64 bytes. */
int frameType (const char* report, int length) noexcept;

/** 16-bit readings at or above 0x8001 stand for raw - 65536; 0x8000 stays +32768. */
int signedReading (int raw) noexcept;

/** The unit number of a main frame: the signed reading of bytes 1-2. */
int readUnitNumber (const char* frame) noexcept;

/** Bytes 0 to 47 of two meter frames are equal. */
bool meterFramesEqual (const char* a, const char* b) noexcept;

int readField (const char* frame, const Field& field) noexcept;

/** Writes a field value; bits outside the field are never touched, whatever the value. */
void writeField (char* frame, const Field& field, int value) noexcept;

/** The main-frame fields in the order in which a main frame is read. */
extern const Field mainFrameReadOrder[26];
/** The fields in the order in which pending values are written: automatable 0 to 18, then
    non-automatable 1, 3, 4, 6, 5, 7 and 28. */
extern const Field mainFrameWriteOrder[26];
/** The readings of a meter frame in the order in which they are handed on; the frame number last. */
extern const Field meterFrameReadOrder[14];

/** The field of automatable parameter index (0 to 18) or of non-automatable value index
    (one of 1, 3 to 7, 14 to 28 and 34); nullptr for any other index. */
const Field* automatableField (int index) noexcept;
const Field* nonAutomatableField (int index) noexcept;
}

/** The codec of every value that travels in a frame: an encoder from a parameter value to a
    field value, a decoder back, and a field writer. Stateless; safe on any thread.

    Encoders keep their results within the field's range, so a value from outside 0..1 never
    reaches a neighbouring field; arithmetic is single precision, truncated toward zero. */
namespace OlvexHidCodecs
{
using FloatToInt = std::function<int (float)>;
using IntToFloat = std::function<float (int)>;
using VarToInt = std::function<int (const juce::var&)>;
using IntToVar = std::function<juce::var (int)>;
using UpdateFrame = std::function<void (char*, int)>;

int encodeAutomatable (int index, float value) noexcept;
float decodeAutomatable (int index, int fieldValue) noexcept;
int encodeNonAutomatable (int index, const juce::var& value) noexcept;
juce::var decodeNonAutomatable (int index, int fieldValue);

FloatToInt getLambdaHidFloatToInt (int index);
IntToFloat getLambdaHidIntToFloat (int index);
UpdateFrame getLambdaUpdateFrame (int index);

VarToInt getNonAutomatableLambdaHidVarToInt (int index);
IntToVar getNonAutomatableLambdaHidIntToVar (int index);
UpdateFrame getNonAutomatableLambdaUpdateFrame (int index);
}
