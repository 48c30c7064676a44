/*
 * Times three frame paths (decoding a main frame, decoding a meter frame, and writing an answer
 * frame) with the codec function objects built the way the link objects hold them. Codecs is built
 * once per benchmark, outside the timed loop, so only the reads, decodes, encodes and writes are
 * measured. sampleFrame supplies a fixed byte pattern whose byte 0 carries the frame type.
 */
#include <benchmark/benchmark.h>
#include "hardware/HidFrames.h"
#include "plugin/ParamData.h"

namespace
{
/** The codecs as the link objects hold them: one set of function objects per field. */
struct Codecs
{
    Codecs()
    {
        for (auto& field : OlvexFrames::mainFrameWriteOrder)
        {
            if (field.automatable)
            {
                // Each automatable writer encodes that parameter's default on every call, so every
                // round writes the same values.
                const auto v = ParamData::paramDefault[field.index];
                writers.push_back ({ [f = OlvexHidCodecs::getLambdaHidFloatToInt (field.index), v] { return f (v); },
                                     OlvexHidCodecs::getLambdaUpdateFrame (field.index) });
            }
            else
            {
                // The initial value is narrowed to float before it goes into the var, so the
                // encoder sees a single-precision value.
                const juce::var x ((double) (float) (double) ParamData::naParamInitialValue (field.index));
                writers.push_back ({ [f = OlvexHidCodecs::getNonAutomatableLambdaHidVarToInt (field.index), x] { return f (x); },
                                     OlvexHidCodecs::getNonAutomatableLambdaUpdateFrame (field.index) });
            }
        }

        for (auto& field : OlvexFrames::mainFrameReadOrder)
        {
            if (field.automatable)
                mainDecoders.push_back ([f = OlvexHidCodecs::getLambdaHidIntToFloat (field.index)] (int n) { return (double) f (n); });
            else
                mainDecoders.push_back ([f = OlvexHidCodecs::getNonAutomatableLambdaHidIntToVar (field.index)] (int n) { return (double) f (n); });
        }

        for (auto& field : OlvexFrames::meterFrameReadOrder)
            meterDecoders.push_back (OlvexHidCodecs::getNonAutomatableLambdaHidIntToVar (field.index));
    }

    // Each pair is an encoder of a fixed value and its field writer, in write order.
    std::vector<std::pair<std::function<int()>, OlvexHidCodecs::UpdateFrame>> writers;
    std::vector<std::function<double (int)>> mainDecoders;
    std::vector<OlvexHidCodecs::IntToVar> meterDecoders;
};

std::array<char, 64> sampleFrame (int type)
{
    std::array<char, 64> frame;

    for (int i = 0; i < 64; ++i)
        frame[(size_t) i] = (char) (i * 37 + 11);

    // The low four bits carry the type and the upper bits are filler: a meter frame gets 0x31,
    // which frameType reads as 1.
    frame[0] = (char) (0x30 | type);
    return frame;
}
}

static void decodeMainFrame (benchmark::State& state)
{
    Codecs codecs;
    const auto frame = sampleFrame (OlvexFrames::mainFrameType);

    for (auto _ : state)
    {
        double sum = 0;

        for (size_t i = 0; i < std::size (OlvexFrames::mainFrameReadOrder); ++i)
            sum += codecs.mainDecoders[i](OlvexFrames::readField (frame.data(), OlvexFrames::mainFrameReadOrder[i]));

        benchmark::DoNotOptimize (sum);
    }
}
BENCHMARK (decodeMainFrame);

static void decodeMeterFrame (benchmark::State& state)
{
    Codecs codecs;
    const auto frame = sampleFrame (OlvexFrames::meterFrameType);
    std::array<char, 64> last {};

    for (auto _ : state)
    {
        last[0] ^= 1;   // differs from the last one read, so it is read in full

        if (! OlvexFrames::meterFramesEqual (frame.data(), last.data()))
        {
            double sum = 0;

            for (size_t i = 0; i < std::size (OlvexFrames::meterFrameReadOrder); ++i)
                sum += (double) codecs.meterDecoders[i](OlvexFrames::readField (frame.data(), OlvexFrames::meterFrameReadOrder[i]));

            benchmark::DoNotOptimize (sum);
        }
    }
}
BENCHMARK (decodeMeterFrame);

static void writeAnswerFrame (benchmark::State& state)
{
    Codecs codecs;
    const auto unitFrame = sampleFrame (OlvexFrames::mainFrameType);

    for (auto _ : state)
    {
        // The answer starts as a copy of the unit's frame, since writeField leaves every bit
        // outside a field as it was.
        auto answer = unitFrame;

        for (auto& [encode, write] : codecs.writers)
            write (answer.data(), encode());

        answer[0] = (char) OlvexFrames::outputReportByte0;
        benchmark::DoNotOptimize (answer);
    }
}
BENCHMARK (writeAnswerFrame);
