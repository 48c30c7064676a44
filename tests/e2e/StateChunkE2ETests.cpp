// The state chunk as the host meets it: effGetChunk / effSetChunk on the built plug-in.

#include <gtest/gtest.h>
#include "VstHost.h"

#include <thread>

namespace
{
vsthost::Library& chunkLibrary()
{
    static vsthost::Library lib (KR_PLUGIN_SO);
    return lib;
}

using Bytes = std::vector<unsigned char>;

struct ChunkHost : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE (chunkLibrary().isOpen()) << chunkLibrary().getError();
        a = std::make_unique<vsthost::Plugin> (chunkLibrary());
        b = std::make_unique<vsthost::Plugin> (chunkLibrary());
        ASSERT_TRUE (a->isLoaded() && b->isLoaded());
    }

    /** Host automation. The plug-in hands the value to its message thread; a chunk asked for
        afterwards holds it, since the state call waits behind the updates already posted. */
    static void automate (vsthost::Plugin& p, int index, float value)
    {
        p.setParameter (index, value);
    }

    std::unique_ptr<vsthost::Plugin> a, b;
};
}

TEST_F (ChunkHost, BankAndProgramChunksAreTheSameAndRoundTrip)
{
    const auto fresh = a->getChunk (false);
    ASSERT_GT (fresh.size(), 1000u);
    EXPECT_EQ (a->getChunk (true), fresh);
    EXPECT_EQ (std::string (fresh.begin(), fresh.begin() + 11), "OLVEX_1_2_0");

    automate (*a, 2, 0.8f);
    const auto changed = a->getChunk();
    ASSERT_NE (changed, fresh);

    for (bool programOnly : { false, true })
    {
        b->setChunk (fresh, programOnly);
        EXPECT_EQ (b->getChunk(), fresh);
        b->setChunk (changed, programOnly);
        EXPECT_EQ (b->getChunk (programOnly), changed);
        EXPECT_EQ (b->getParameter (2), 0.8f);
        EXPECT_EQ (b->getParamDisplay (2), "+1.0 dB");
    }
}

TEST_F (ChunkHost, ChunkNamingSnapshotFiveHasItsValuesLiveWhenSetChunkReturns)
{
    // Snapshot 5 of A gets values of its own; then A goes back to snapshot 0.
    automate (*a, 18, 5.0f / 31.0f);
    ASSERT_TRUE (a->waitForEvents ([] (auto& ev) { for (auto& e : ev) if (e.kind == vsthost::HostEvent::endEdit && e.index == 17) return true; return false; }, 5000));

    for (int i = 0; i < 18; ++i)
        automate (*a, i, (float) (i + 1) / 40.0f);

    const auto onFive = a->getChunk();
    ASSERT_NE (onFive, b->getChunk());

    b->clearEvents();
    b->setChunk (onFive);

    for (int i = 0; i < 18; ++i)
        EXPECT_EQ (b->getParameter (i), (float) (i + 1) / 40.0f) << i;

    EXPECT_EQ (b->getParamDisplay (18), "6");

    // The host saw each of them inside begin and end: once from the load, once more from the
    // recall that follows the change of snapshot on the next message.
    ASSERT_TRUE (b->waitForEvents ([] (auto& ev) {
        int ends = 0;
        for (auto& e : ev)
            ends += (e.kind == vsthost::HostEvent::endEdit && e.index == 17) ? 1 : 0;
        return ends == 2;
    }, 5000));

    const auto events = b->events();
    for (int i = 0; i < 19; ++i)
    {
        int begins = 0, automates = 0, ends = 0;
        for (auto& e : events)
            if (e.index == i)
                (e.kind == vsthost::HostEvent::beginEdit ? begins : e.kind == vsthost::HostEvent::endEdit ? ends : automates)++;
        EXPECT_GE (begins, 1) << i;
        EXPECT_EQ (begins, ends) << i;
        EXPECT_GE (automates, 1) << i;
    }
}

TEST_F (ChunkHost, BadChunksLeaveTheStateAndTellTheHostNothing)
{
    automate (*b, 9, 0.25f);
    const auto before = b->getChunk();
    ASSERT_NE (before, a->getChunk());

    Bytes garbage (5000);
    unsigned seed = 99;
    for (auto& x : garbage)
        x = (unsigned char) ((seed = seed * 1103515245u + 12345u) >> 16);

    Bytes wrongRoot = { 'O','L','V','E','X','_','0','_','0','_','1', 0, 0, 0 };
    Bytes hostileChildren = { 'O','L','V','E','X','_','1','_','2','_','0', 0, 0, 4, 0xff, 0xff, 0xff, 0x7f };
    Bytes hostileBinary = { 'O','L','V','E','X','_','1','_','2','_','0', 0, 1, 1, 'P', 0, 4, 0, 0, 0, 0x40, 8 };
    Bytes truncated (before.begin(), before.begin() + (long) before.size() / 3);

    b->clearEvents();

    for (const auto& bad : { Bytes {}, Bytes { 0x01 }, garbage, wrongRoot, hostileChildren, hostileBinary, truncated })
    {
        b->setChunk (bad);
        EXPECT_EQ (b->getChunk(), before);
    }

    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    EXPECT_TRUE (b->events().empty());
    EXPECT_EQ (b->getParameter (9), 0.25f);
}
