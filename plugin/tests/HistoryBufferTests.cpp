/*
 * Tests the meter history held by OlvexParamsManager. Each set of the frame-number parameter
 * appends the current gain-reduction, clip, RMS and peak readings to four 500-entry rings.
 * getHistoryBuffer then copies the newest entries, oldest first, into the caller's array, with the
 * two levels negated. The fixture therefore sets the readings before the number. The last test
 * checks HistoryRing alone against a deque model.
 */
#include "OlvexTestSupport.h"

#include <deque>

using namespace olvextest;
using History = OlvexParamsManager;

namespace
{
struct HistoryFixture : OlvexFixture
{
    /** One meter frame as the hardware link delivers it: readings first, then the number. */
    void frame (double gr, double clip, double rms, double peak, int number = 0)
    {
        registry.setNonAutomatableParamValue (nullptr, ParamData::meterGrL, gr);
        registry.setNonAutomatableParamValue (nullptr, ParamData::meterClip, clip);
        registry.setNonAutomatableParamValue (nullptr, ParamData::meterRmsL, rms);
        registry.setNonAutomatableParamValue (nullptr, ParamData::meterPeakL, peak);
        // The number goes last because setting it is what appends. A reading set after it would
        // only show up in the next frame's entry.
        registry.setNonAutomatableParamValue (nullptr, ParamData::meterFrameNo, number);
    }

    std::vector<float> read (History::HistoryBufferType type, int count, float fill = -7.0f)
    {
        // The destination gets eight spare floats filled with the sentinel, so tests can see that
        // nothing past count is written. For count 10 that is 18 floats, and indices 10 to 17 must
        // stay -7. A negative count still yields the eight spare floats.
        std::vector<float> out ((size_t) std::max (count, 0) + 8, fill);
        registry.getHistoryBuffer (type, out.data(), count);
        return out;
    }
};

constexpr float sentinel = -7.0f;
}

TEST_F (HistoryFixture, NewestEntriesOldestFirstWithTheLevelsNegated)
{
    frame (3.0, 0.25, -20.0, -1.5, 1);
    frame (4.0, 0.5, -21.0, -2.5, 2);
    frame (5.0, 0.75, -144.0, -3.5, 3);

    const struct
    {
        History::HistoryBufferType type;
        float values[3];
    } cases[] = {
        { History::gainReduction, { 3.0f, 4.0f, 5.0f } },
        { History::clip, { 0.25f, 0.5f, 0.75f } },
        { History::rmsLevel, { 20.0f, 21.0f, 144.0f } },
        { History::peakLevel, { 1.5f, 2.5f, 3.5f } },
    };

    for (auto& c : cases)
    {
        // Only three frames have been appended, so the first 7 of the 10 entries are unwritten and
        // entries 7 to 9 hold frames 1 to 3.
        const auto out = read (c.type, 10);

        // Unwritten entries: no reduction, no clipping, and silence (-144 dBFS, negated) for
        // the levels.
        const bool level = c.type == History::rmsLevel || c.type == History::peakLevel;

        for (size_t i = 0; i < 7; ++i)
            EXPECT_EQ (out[i], level ? HistoryRing::silentLevel : 0.0f) << "type " << c.type << " entry " << i;

        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ (out[7 + i], c.values[i]) << "type " << c.type;

        EXPECT_EQ (out[10], sentinel);
    }
}

TEST_F (HistoryFixture, AfterFiveHundredAndOneFramesTheFirstIsGoneAndTheRingRestartsAtOne)
{
    for (int i = 1; i <= 501; ++i)
        frame ((double) i, 0.0, 0.0, 0.0, i & 15);

    // 501 appends into 500 slots wrap once, so the write index is 501 % 500 = 1.
    EXPECT_EQ (registry.getHistoryRing (History::gainReduction).getWriteIndex(), 1);

    const auto out = read (History::gainReduction, 500);
    for (size_t i = 0; i < 500; ++i)
        ASSERT_EQ (out[i], (float) (i + 2)) << i;
}

TEST_F (HistoryFixture, CountsBeyondTheRingOrNotPositiveStayInsideTheirBounds)
{
    for (int i = 1; i <= 120; ++i)
        frame ((double) i, 0.0, 0.0, 0.0);

    // More than the ring: 500 entries, the rest of the destination untouched.
    for (int count : { 501, 600, 100000 })
    {
        const auto out = read (History::gainReduction, count);
        // With 120 frames and 500 entries copied, out[0] to out[379] are unwritten zeros. Frame 1
        // lands at 380 and frame 120 at 380 + 119 = 499.
        EXPECT_EQ (out[379], 0.0f);
        EXPECT_EQ (out[380], 1.0f);
        EXPECT_EQ (out[499], 120.0f);

        for (size_t i = 500; i < out.size(); ++i)
            ASSERT_EQ (out[i], sentinel) << "count " << count << " index " << i;
    }

    // Nothing at all for counts of 0 or less, an unknown type or no destination.
    for (int count : { 0, -1, -499, -500, -501, std::numeric_limits<int>::min() })
    {
        // Counts of zero or less, including the most negative int, must leave all 16 floats
        // untouched.
        std::vector<float> out (16, sentinel);
        registry.getHistoryBuffer (History::gainReduction, out.data(), count);
        EXPECT_EQ (out, std::vector<float> (16, sentinel)) << count;
    }

    for (int type : { -1, 4, 1000 })
    {
        std::vector<float> out (16, sentinel);
        registry.getHistoryBuffer ((History::HistoryBufferType) type, out.data(), 16);
        EXPECT_EQ (out, std::vector<float> (16, sentinel)) << type;
    }

    // There is no output to compare here. The call with a null destination only has to return.
    registry.getHistoryBuffer (History::clip, nullptr, 10);
}

TEST_F (HistoryFixture, EverySetOfTheFrameNumberAppendsEvenWhenUnchanged)
{
    frame (1.0, 0.0, 0.0, 0.0, 5);
    registry.setNonAutomatableParamValue (nullptr, ParamData::meterGrL, 2.0);
    registry.setNonAutomatableParamValue (nullptr, ParamData::meterFrameNo, 5);

    // The repeated number 5 still appended a second entry. Reading 3 entries therefore gives one
    // unwritten zero, then 1 and 2, followed by the 8 spare sentinels.
    EXPECT_EQ (read (History::gainReduction, 3), (std::vector<float> { 0.0f, 1.0f, 2.0f, sentinel, sentinel, sentinel, sentinel, sentinel, sentinel, sentinel, sentinel }));
    // The clip ring advanced on both sets of the number as well, not just the gain-reduction ring.
    EXPECT_EQ (registry.getHistoryRing (History::clip).getWriteIndex(), 2);
}

TEST_F (HistoryFixture, ListenersOfTheFrameNumberFindTheNewEntryInPlace)
{
    struct Graph : KrParamsManager::NonAutomatableParamListener
    {
        explicit Graph (OlvexParamsManager& r) : registry (r) {}
        void nonAutomatableParamValueChanged (int, juce::var) override
        {
            // This reads 6.5 only if the entry is appended before the frame-number listeners are
            // called.
            registry.getHistoryBuffer (OlvexParamsManager::gainReduction, &newest, 1);
        }
        OlvexParamsManager& registry;
        float newest = -1.0f;
    } graph (registry);

    registry.addNonAutomatableParamListener (&graph, ParamData::meterFrameNo, KrParamsManager::registerOnly);
    frame (6.5, 0.0, 0.0, 0.0, 1);
    EXPECT_EQ (graph.newest, 6.5f);
    registry.removeNonAutomatableParamListener (&graph, ParamData::meterFrameNo);
}

TEST_F (HistoryFixture, ReadingsOfAnyNumericTypeAreStoredAsFloats)
{
    // The unit's values arrive as doubles, the initial ones are of the catalogue's types.
    registry.setNonAutomatableParamValue (nullptr, ParamData::meterGrL, juce::var (7));
    registry.setNonAutomatableParamValue (nullptr, ParamData::meterClip, juce::var ((juce::int64) 1));
    registry.setNonAutomatableParamValue (nullptr, ParamData::meterRmsL, juce::var (-12.25));
    // true is stored as 1 and negated like any peak level, so it reads back as -1.
    registry.setNonAutomatableParamValue (nullptr, ParamData::meterPeakL, juce::var (true));
    registry.setNonAutomatableParamValue (nullptr, ParamData::meterFrameNo, juce::var (3.0));

    EXPECT_EQ (read (History::gainReduction, 1)[0], 7.0f);
    EXPECT_EQ (read (History::clip, 1)[0], 1.0f);
    EXPECT_EQ (read (History::rmsLevel, 1)[0], 12.25f);
    EXPECT_EQ (read (History::peakLevel, 1)[0], -1.0f);
}

TEST (HistoryRing, CopiesMatchAModelForEveryWrapPosition)
{
    for (int appends : { 0, 1, 250, 499, 500, 501, 777, 1000 })
    {
        HistoryRing ring;
        // The model starts as 500 zeros, matching the ring's unwritten entries. Each append drops
        // the model's oldest value.
        std::deque<float> model (500, 0.0f);

        for (int i = 0; i < appends; ++i)
        {
            ring.append ((float) (i + 1));
            model.pop_front();
            model.push_back ((float) (i + 1));
        }

        // For 777 appends the write index is 277.
        EXPECT_EQ (ring.getWriteIndex(), appends % 500);

        for (int count : { 1, 2, 17, 250, 499, 500, 501 })
        {
            std::vector<float> out ((size_t) count + 4, sentinel);
            ring.copyNewest (out.data(), count);

            // Counts above 500 copy only 500 entries, and everything after them must keep the
            // sentinel.
            const auto n = (size_t) std::min (count, 500);
            const std::vector<float> expected (model.end() - (long) n, model.end());
            EXPECT_EQ (std::vector<float> (out.begin(), out.begin() + (long) n), expected) << appends << " appends, count " << count;

            for (size_t i = n; i < out.size(); ++i)
                ASSERT_EQ (out[i], sentinel);
        }
    }
}
