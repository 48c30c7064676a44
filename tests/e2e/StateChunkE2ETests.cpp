// The state chunk as the host meets it: effGetChunk / effSetChunk on the built plug-in.

#include <gtest/gtest.h>
#include "VstHost.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <tuple>

namespace
{
// One library object shared by every test in this file: the function-local static opens
// KR_PLUGIN_SO on first use and keeps it open for the rest of the run.
vsthost::Library& chunkLibrary()
{
    static vsthost::Library lib (KR_PLUGIN_SO);
    return lib;
}

using Bytes = std::vector<unsigned char>;

// Each test gets two fresh instances, a and b, of the same library, so a chunk one instance writes
// can be loaded into the other.
struct ChunkHost : ::testing::Test
{
    void SetUp() override
    {
        // A library that failed to open prints its loader error, and the failed assertion ends
        // SetUp before any instance is made.
        ASSERT_TRUE (chunkLibrary().isOpen()) << chunkLibrary().getError();
        a = std::make_unique<vsthost::Plugin> (chunkLibrary());
        b = std::make_unique<vsthost::Plugin> (chunkLibrary());
        ASSERT_TRUE (a->isLoaded() && b->isLoaded());
    }

    /** Host automation. The plug-in hands the value to its message thread; a chunk asked for
        afterwards holds it, whether or not that thread has taken it yet. */
    static void automate (vsthost::Plugin& p, int index, float value)
    {
        p.setParameter (index, value);
    }

    // Owned here so they are released after each test.
    std::unique_ptr<vsthost::Plugin> a, b;
};
}

// A fresh instance's bank and program chunks must be byte-identical. The stream begins with the
// root's type name, so its first 11 bytes are the format tag.
TEST_F (ChunkHost, BankAndProgramChunksAreTheSameAndRoundTrip)
{
    const auto fresh = a->getChunk (false);
    ASSERT_GT (fresh.size(), 1000u);
    EXPECT_EQ (a->getChunk (true), fresh);
    EXPECT_EQ (std::string (fresh.begin(), fresh.begin() + 11), "OLVEX_1_2_0");

    // A value of its own on parameter 2 makes the next chunk differ from the fresh one, so a load
    // of changed is a real change.
    automate (*a, 2, 0.8f);
    const auto changed = a->getChunk();
    ASSERT_NE (changed, fresh);

    // Both load paths are tried. Loading fresh first puts b back to the defaults each round, so
    // the second load always changes something.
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
    // True once parameter 17, the last recalled one, has closed its gesture, which means a whole
    // recall has reached the host.
    const auto endOf17 = [] (const std::vector<vsthost::HostEvent>& ev) {
        return std::any_of (ev.begin(), ev.end(), [] (auto& e) { return e.kind == vsthost::HostEvent::endEdit && e.index == 17; });
    };

    // Snapshot 5 of A gets values of its own; then A goes back to snapshot 0.
    automate (*a, 18, 5.0f / 31.0f);
    // Runs the pending messages and one block, after which the recall posted by selecting snapshot
    // 5 has reached the host.
    a->settle();
    ASSERT_TRUE (endOf17 (a->events()));

    // The values (i + 1) / 40 run from 0.025 to 0.45 and are distinct, so each recalled slot can
    // be told apart.
    for (int i = 0; i < 18; ++i)
        automate (*a, i, (float) (i + 1) / 40.0f);

    // A's chunk while snapshot 5 is selected and holds these values. It must differ from b's
    // default chunk, or the load would prove nothing.
    const auto onFive = a->getChunk();
    ASSERT_NE (onFive, b->getChunk());

    b->clearEvents();
    // No settle runs before the checks below, so the values must already be live when setChunk
    // returns.
    b->setChunk (onFive);

    for (int i = 0; i < 18; ++i)
        EXPECT_EQ (b->getParameter (i), (float) (i + 1) / 40.0f) << i;

    // The snapshot is displayed one-based, so snapshot index 5 reads "6".
    EXPECT_EQ (b->getParamDisplay (18), "6");

    // The host hears the load, and the recall that follows the change of snapshot on the next
    // message, inside begin and end (back to back, the two may reach it as one gesture), and
    // each value last as the chunk holds it.
    b->settle();
    // The first settle delivers what the load itself sends; this second one delivers the recall
    // that the change of snapshot posts.
    b->settle();
    ASSERT_TRUE (endOf17 (b->events()));

    const auto events = b->events();
    // Indices 0 to 18, so the SNAPSHOTS parameter 18 is checked as well. Events come from both the
    // load and the recall.
    for (int i = 0; i < 19; ++i)
    {
        int begins = 0, automates = 0, ends = 0;
        float last = -1.0f;

        for (auto& e : events)
        {
            if (e.index != i)
                continue;

            // Any event that is neither begin nor end counts as an automation, and its value
            // replaces last.
            if (e.kind == vsthost::HostEvent::beginEdit)
                ++begins;
            else if (e.kind == vsthost::HostEvent::endEdit)
                ++ends;
            else
            {
                ++automates;
                last = e.value;
            }
        }

        EXPECT_GE (begins, 1) << i;
        // Equal counts mean every opened gesture was closed, even when the load and the recall
        // merge into one gesture.
        EXPECT_EQ (begins, ends) << i;
        EXPECT_GE (automates, 1) << i;
        // For example, i = 3 must end on 0.1. Parameter 18 must end on whatever value the instance
        // reports now.
        EXPECT_EQ (last, i < 18 ? (float) (i + 1) / 40.0f : b->getParameter (18)) << i;
    }
}

// Each bad chunk must leave b's state byte-identical and send no event to the host.
TEST_F (ChunkHost, BadChunksLeaveTheStateAndTellTheHostNothing)
{
    // A value of its own gives b a chunk that differs from a default one, so a refused load that
    // fell back to defaults would be caught.
    automate (*b, 9, 0.25f);
    const auto before = b->getChunk();
    ASSERT_NE (before, a->getChunk());

    // A fixed seed gives the same 5000 bytes every run. Each byte is bits 16 to 23 of the linear
    // congruential state.
    Bytes garbage (5000);
    unsigned seed = 99;
    for (auto& x : garbage)
        x = (unsigned char) ((seed = seed * 1103515245u + 12345u) >> 16);

    // A well-formed stream whose root type names an unknown version: name, terminator, zero
    // properties, zero children.
    Bytes wrongRoot = { 'O', 'L', 'V', 'E', 'X', '_', '0', '_', '0', '_', '1', 0, 0, 0 };
    // A valid root name and zero properties, then a child count of four bytes giving the largest
    // positive 32-bit value, with no children after it.
    Bytes hostileChildren = { 'O', 'L', 'V', 'E', 'X', '_', '1', '_', '2', '_', '0', 0, 0, 4, 0xff, 0xff, 0xff, 0x7f };
    // One property named "P" whose value claims a four-byte size far larger than the bytes that
    // follow.
    Bytes hostileBinary = { 'O', 'L', 'V', 'E', 'X', '_', '1', '_', '2', '_', '0', 0, 1, 1, 'P', 0, 4, 0, 0, 0, 0x40, 8 };
    // The first third of b's own valid chunk.
    Bytes truncated (before.begin(), before.begin() + (long) before.size() / 3);

    // Cleared so that only events caused by the loads below can show up.
    b->clearEvents();

    // Includes the empty chunk and a single byte.
    for (const auto& bad : { Bytes {}, Bytes { 0x01 }, garbage, wrongRoot, hostileChildren, hostileBinary, truncated })
    {
        b->setChunk (bad);
        EXPECT_EQ (b->getChunk(), before);
    }

    // Lets any message a load might have posted reach the host before the check that nothing
    // arrived.
    b->settle();
    EXPECT_TRUE (b->events().empty());
    EXPECT_EQ (b->getParameter (9), 0.25f);
}

//==============================================================================
// Crafted chunks: older formats, odd but valid chunks and broken ones, each loaded into a fresh
// instance through effSetChunk; what counts is what the host sees afterwards (getParameter) and
// the next chunk the instance writes.
namespace
{
/** Value-tree streams written and read by hand: the test host links nothing of JUCE. */
namespace craft
{
    // A typed property value. Kind chooses which of i, d or s is written.
    struct Var
    {
        enum Kind
        {
            int32,
            int64,
            real,
            text
        } kind
            = int32;
        long long i = 0;
        double d = 0;
        std::string s;
    };

    // I, D and S build the int32, double and text kinds. The int64 kind has no builder here.
    Var I (int v)
    {
        Var x;
        x.kind = Var::int32;
        x.i = v;
        return x;
    }
    Var D (double v)
    {
        Var x;
        x.kind = Var::real;
        x.d = v;
        return x;
    }
    Var S (const std::string& v)
    {
        Var x;
        x.kind = Var::text;
        x.s = v;
        return x;
    }

    // A value-tree node: its type name, its properties in order, and its children.
    struct Node
    {
        std::string type;
        std::vector<std::pair<std::string, Var>> props;
        std::vector<Node> children;
    };

    // A count byte followed by that many little-endian bytes, with no leading zeros. 300 is
    // written 02 2c 01 and 0 is a single 00. A negative value becomes four bytes once cast to
    // unsigned, which the five-byte buffer holds.
    void compressedInt (Bytes& b, int value)
    {
        auto un = (unsigned) value;
        unsigned char data[5];
        int num = 0;

        while (un > 0)
        {
            data[++num] = (unsigned char) un;
            un >>= 8;
        }

        data[0] = (unsigned char) num;
        b.insert (b.end(), data, data + num + 1);
    }

    // Writes the low n bytes, least significant first.
    void littleEndian (Bytes& b, unsigned long long v, int n)
    {
        for (int k = 0; k < n; ++k)
            b.push_back ((unsigned char) (v >> (8 * k)));
    }

    // Writes the text followed by a zero terminator.
    void text (Bytes& b, const std::string& s)
    {
        b.insert (b.end(), s.begin(), s.end());
        b.push_back (0);
    }

    // Writes a size that counts the marker byte and the payload, then the marker, then the
    // payload. For text "250" that is size 5, marker 5, then '2', '5', '0' and 0.
    void write (Bytes& b, const Var& v)
    {
        switch (v.kind)
        {
            case Var::int32:
                compressedInt (b, 5);
                b.push_back (1);
                littleEndian (b, (unsigned long long) v.i, 4);
                break;
            case Var::int64:
                compressedInt (b, 9);
                b.push_back (6);
                littleEndian (b, (unsigned long long) v.i, 8);
                break;
            case Var::real:
            {
                unsigned long long bits;
                std::memcpy (&bits, &v.d, 8);
                compressedInt (b, 9);
                b.push_back (4);
                littleEndian (b, bits, 8);
                break;
            }
            case Var::text:
                compressedInt (b, (int) v.s.size() + 2);
                b.push_back (5);
                text (b, v.s);
                break;
        }
    }

    // Writes the type, the property count, each name and value, the child count, and then each
    // child, depth first.
    void write (Bytes& b, const Node& n)
    {
        text (b, n.type);
        compressedInt (b, (int) n.props.size());

        for (auto& [name, value] : n.props)
        {
            text (b, name);
            write (b, value);
        }

        compressedInt (b, (int) n.children.size());

        for (auto& child : n.children)
            write (b, child);
    }

    Bytes stream (const Node& root)
    {
        Bytes b;
        write (b, root);
        return b;
    }

    // Ids and values take any kind, so cases can write numbers as text or as doubles.
    Node param (Var id, Var value) { return { "PARAM", { { "PARAM_ID", id }, { "VALUE", value } }, {} }; }
    Node naParam (Var id, Var value) { return { "NA_PARAM", { { "PARAM_ID", id }, { "VALUE", value } }, {} }; }

    /** One unknown node above another, levels deep. */
    Node deepNode (int levels)
    {
        // Only the innermost node carries V, which is 1 there. deepNode (40) returns 40 nested
        // UNKNOWN nodes.
        Node n { "UNKNOWN", { { "V", I (levels) } }, {} };
        return levels > 1 ? Node { "UNKNOWN", {}, { deepNode (levels - 1) } } : n;
    }

    // A four-byte marker and the document's byte length, both little-endian, followed by the text
    // with no terminator.
    Bytes xml (const std::string& document)
    {
        Bytes b;
        littleEndian (b, 0x21324356u, 4);
        littleEndian (b, document.size(), 4);
        b.insert (b.end(), document.begin(), document.end());
        return b;
    }

    //==============================================================================
    struct Read
    {
        std::string type;
        std::map<std::string, double> numbers;
        std::vector<Read> children;
    };

    // A cursor over the bytes. Each read uses at(), which throws std::out_of_range past the end
    // instead of reading beyond the buffer.
    struct Reader
    {
        const Bytes& b;
        size_t pos = 0;

        int compressed()
        {
            // The low seven bits of the first byte give the number of little-endian bytes that
            // follow.
            const int n = b.at (pos++) & 0x7f;
            unsigned v = 0;
            for (int k = 0; k < n; ++k)
                v |= (unsigned) b.at (pos++) << (8 * k);
            return (int) v;
        }

        // Reads up to the zero byte, then steps past it.
        std::string string()
        {
            std::string s;
            while (b.at (pos) != 0)
                s += (char) b.at (pos++);
            ++pos;
            return s;
        }

        unsigned long long le (int n)
        {
            unsigned long long v = 0;
            for (int k = 0; k < n; ++k)
                v |= (unsigned long long) b.at (pos++) << (8 * k);
            return v;
        }

        // Only numeric markers are decoded: 1 is int32, 4 is double and 6 is int64, while 2 and 3
        // mean 1.0 and 0.0 with no payload. Anything else gives NaN. Jumping to end, which is the
        // size minus the marker byte, skips unknown kinds such as text whole.
        double number()
        {
            const int size = compressed();
            const auto marker = b.at (pos++);
            const auto end = pos + (size_t) size - 1;
            double value = std::nan ("");

            switch (marker)
            {
                case 1: value = (double) (int) le (4); break;
                case 2: value = 1.0; break;
                case 3: value = 0.0; break;
                case 4:
                {
                    const auto bits = le (8);
                    std::memcpy (&value, &bits, 8);
                    break;
                }
                case 6: value = (double) (long long) le (8); break;
                default: break;
            }

            pos = end;
            return value;
        }

        // Mirrors write (Node). A repeated property name keeps the last value read. Each loop runs
        // exactly the count it read.
        Read tree()
        {
            Read r;
            r.type = string();
            for (int n = compressed(); --n >= 0;)
            {
                auto name = string();
                r.numbers[name] = number();
            }
            for (int n = compressed(); --n >= 0;)
                r.children.push_back (tree());
            return r;
        }
    };

    // Parses one tree from offset 0 and ignores any bytes after it.
    Read read (const Bytes& b)
    {
        Reader reader { b };
        return reader.tree();
    }

    /** Slot i of snapshot k, and a setting, from a chunk the plug-in wrote. */
    double slot (const Read& chunk, int k, int i) { return chunk.children.at ((size_t) k).children.at ((size_t) i).numbers.at ("VALUE"); }

    // Looks through the children of the last root child, where the written chunk keeps its
    // settings. PARAM_ID is truncated to int. NaN comes back when the setting is absent, so the
    // EXPECT_EQ on it fails.
    double setting (const Read& chunk, int id)
    {
        for (auto& n : chunk.children.back().children)
            if ((int) n.numbers.at ("PARAM_ID") == id)
                return n.numbers.at ("VALUE");
        return std::nan ("");
    }
}

// A marker compared with ==. The expected value is then read from the instance's state before the
// load.
constexpr float asBefore = -1.0f;   // the value the instance had before the load

// One case, filled positionally in the order of these fields. A refused case checks only that live
// values and the next chunk are unchanged.
struct CraftedChunk
{
    const char* name;
    std::function<Bytes (const Bytes& source)> make;   // source: a chunk another instance wrote
    int startSnapshot = 0;
    bool refused = false;
    std::vector<std::pair<int, float>> live;           // parameter, value after the load
    std::vector<std::tuple<int, int, float>> stored;   // snapshot, slot, value in the next chunk
    std::vector<std::pair<int, double>> settings;      // setting, value in the next chunk
    bool writesTheSourceBack = false;                  // the next chunk is the source chunk itself
};

// Both work on copies. withTail appends n zero bytes; cut drops the last n bytes.
Bytes withTail (Bytes b, size_t n)
{
    b.insert (b.end(), n, 0);
    return b;
}
Bytes cut (Bytes b, size_t n)
{
    b.resize (b.size() - n);
    return b;
}

/** The source chunk with one more root child appended (its child count is patched). */
Bytes withExtraRootChild (Bytes b, const Bytes& child, int extraCount = 1)
{
    // "OLVEX_1_2_0" and its terminator, no properties, then the child count 33 in one byte.
    const size_t countAt = 12 + 2;
    // The child count is a one-byte compressed int, so byte 13 is its length 1 and byte 14 holds
    // 33.
    EXPECT_EQ (b.at (countAt - 1), 1);
    EXPECT_EQ (b.at (countAt), 33);
    // The root's children end the stream, so appending the child's bytes makes it the last root
    // child. An empty child with the raised count leaves the count one higher than the children
    // present.
    b[countAt] = (unsigned char) (33 + extraCount);
    b.insert (b.end(), child.begin(), child.end());
    return b;
}

// Presets are numbered from count - 1 down to 0. Only preset 0 carries the given values; every
// other one sets paramNo_1 to 0.9, so reading the wrong preset would show 0.9.
std::string legacyPresets (int count, const std::string& valuesOfPresetZero)
{
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KorrinLimiterV_1_0_2>\n"
                    "  <MenuSettings sttngHistoryGraphLength=\"300\" sttngMainWindowView=\"1\"/>\n";
    for (int i = count; --i >= 0;)
        s += "  <Preset presetNo=\"" + std::to_string (i) + "\"><Values " + (i == 0 ? valuesOfPresetZero : "paramNo_1=\"0.9\"") + "/></Preset>\n";
    return s + "</KorrinLimiterV_1_0_2>\n";
}

// The table is built once, on first use.
const std::vector<CraftedChunk>& craftedChunks()
{
    using namespace craft;
    static const std::vector<CraftedChunk> cases = {
        { "1.1.0, one unnumbered snapshot, no selection, loaded on snapshot 5",
          [] (const Bytes&) { return stream ({ "OLVEX_1_1_0", {}, { { "SNAPSHOT", {}, { param (I (1), D (0.7)), param (I (2), D (0.2)) } } } }); },
          5,
          false,
          { { 1, 0.7f }, { 2, 0.2f }, { 18, 5.0f / 31.0f } },
          { { 5, 1, 0.7f }, { 5, 2, 0.2f }, { 0, 1, asBefore } },
          {} },

        { "1.1.0, two unnumbered snapshots: the second stays",
          [] (const Bytes&) { return stream ({ "OLVEX_1_1_0", {}, { { "SNAPSHOT", {}, { param (I (1), D (0.3)), param (I (9), D (0.4)) } }, { "SNAPSHOT", {}, { param (I (1), D (0.6)) } } } }); },
          0,
          false,
          { { 1, 0.6f }, { 9, 0.4f } },
          { { 0, 1, 0.6f }, { 0, 9, 0.4f }, { 1, 1, asBefore } },
          {} },

        { "1.1.0, two unnumbered snapshots selecting snapshot 3",
          [] (const Bytes&) { return stream ({ "OLVEX_1_1_0", {}, { { "SNAPSHOT", {}, { param (I (1), D (0.3)), param (I (18), D (3.0 / 31.0)) } }, { "SNAPSHOT", {}, { param (I (1), D (0.6)), param (I (18), D (3.0 / 31.0)) } } } }); },
          0,
          false,
          { { 1, 0.6f }, { 18, 3.0f / 31.0f } },
          { { 3, 1, 0.6f }, { 0, 1, asBefore } },
          {} },

        { "1.1.0, numbered snapshots each keep their values",
          [] (const Bytes&) {
        // Snapshots 0 to 2 hold 0.1, 0.2 and 0.3 on parameter 1, and each selects snapshot 2. The
        // live value 0.3 is therefore snapshot 2's.
        Node root { "OLVEX_1_1_0", {}, {} };
        for (int k = 0; k < 3; ++k)
            root.children.push_back ({ "SNAPSHOT", { { "SNAP_NO", I (k) } }, { param (I (1), D (0.1 * (k + 1))), param (I (18), D (2.0 / 31.0)) } });
        return stream (root);
         },
          0,
          false,
          { { 1, 0.3f }, { 18, 2.0f / 31.0f } },
          { { 0, 1, 0.1f }, { 1, 1, 0.2f }, { 2, 1, 0.3f } },
          {} },

        { "1.1.0, numbers written as text",
          [] (const Bytes&) { return stream ({ "OLVEX_1_1_0", {}, { { "SNAPSHOT", { { "SNAP_NO", S ("4") } }, { param (S ("1"), S ("0.45")), param (S ("18"), S ("0.14")) } }, { "SETTINGS", {}, { naParam (S ("8"), S ("250")) } } } }); },
          0,
          false,
          { { 1, 0.45f }, { 18, 0.14f } },
          { { 4, 1, 0.45f }, { 0, 1, asBefore } },
          { { 8, 250 } } },

        { "1.2.0, a text SNAP_NO names its snapshot; text settings are read and clamped",
          [] (const Bytes&) { return stream ({ "OLVEX_1_2_0", {}, { { "SNAPSHOT", { { "SNAP_NO", S ("5") } }, { param (S ("1"), S ("0.25")), param (I (2), S ("2e-1")) } }, { "SETTINGS", {}, { naParam (I (8), S ("250")), naParam (S ("2"), S ("7")) } } } }); },
          0,
          false,
          { { 1, asBefore } },
          { { 5, 1, 0.25f }, { 5, 2, 0.2f }, { 0, 1, asBefore } },
          { { 8, 250 }, { 2, 2 } } },

        { "1.2.0 chunk followed by one zero byte",
          [] (const Bytes& source) { return withTail (source, 1); },
          0,
          false,
          { { 1, 0.8f }, { 5, 0.3f } },
          {},
          {},
          true },

        { "1.2.0 chunk followed by four zero bytes",
          [] (const Bytes& source) { return withTail (source, 4); },
          0,
          false,
          { { 1, 0.8f }, { 5, 0.3f } },
          {},
          {},
          true },

        { "1.2.0 chunk with an unknown child nested 40 deep",
          [] (const Bytes& source) { return withExtraRootChild (source, stream (deepNode (40))); },
          0,
          false,
          { { 1, 0.8f }, { 5, 0.3f } },
          {},
          {},
          true },

        { "1.2.0 chunk cut short by one byte",
          [] (const Bytes& source) { return cut (source, 1); },
          0,
          true,
          { { 1, asBefore } },
          {},
          {} },

        { "1.2.0 chunk whose deep unknown child is cut short",
          [] (const Bytes& source) { return withExtraRootChild (source, cut (stream (deepNode (40)), 1)); },
          0,
          true,
          { { 1, asBefore } },
          {},
          {} },

        { "1.2.0 chunk that counts one child more than it holds",
          [] (const Bytes& source) { return withExtraRootChild (source, {}, 1); },
          0,
          true,
          { { 1, asBefore } },
          {},
          {} },

        { "XML with 64 presets",
          [] (const Bytes&) { return xml (legacyPresets (64, "paramNo_1=\"0.35\" paramNo_18=\"0\"")); },
          0,
          false,
          { { 1, 0.35f }, { 18, 0.0f }, { 2, 0.0f } },
          { { 0, 1, 0.35f } },
          { { 8, 300 }, { 2, 1 } } },

        { "XML with 70 siblings, comments, CDATA and '<' in attribute values",
          [] (const Bytes&) {
        // Every '<' here sits inside a comment, an attribute value or CDATA, and the 70 empty
        // siblings come before the preset element.
        std::string s = "<!-- saved <by> <an> <old> <version> --><KorrinLimiterV_1_0_2 note=\"<a><b>\">";
        for (int i = 0; i < 70; ++i)
            s += "<x/>";
        s += "<![CDATA[<c><d><e>]]><P presetNo=\"0\"><Values paramNo_1=\"0.55\" n='>>/>'/></P></KorrinLimiterV_1_0_2>";
        return xml (s);
         },
          0,
          false,
          { { 1, 0.55f } },
          { { 0, 1, 0.55f } },
          {} },

                                           { "XML nested 100 deep", [] (const Bytes&) {
                                                // 100 levels of nesting before the preset. The case
                                                // expects the whole chunk to be refused.
                                                std::string s = "<KorrinLimiterV_1_0_2>";
                                                for (int i = 0; i < 100; ++i)
                                                    s += "<a>";
                                                for (int i = 0; i < 100; ++i)
                                                    s += "</a>";
                                                return xml (s + "<P presetNo=\"0\"><Values paramNo_1=\"0.55\"/></P></KorrinLimiterV_1_0_2>");
                                            },
                                             0,
                                             true,
                                             { { 1, asBefore } },
                                             {},
                                             {} },
                                           };

    return cases;
}
}

TEST_F (ChunkHost, CraftedChunksLoadAsTheirFormatSaysOrChangeNothing)
{
    // The source: an instance with values of its own in snapshot 0.
    automate (*a, 1, 0.8f);
    // Parameters 1 and 5 at 0.8 and 0.3 in snapshot 0 are the live values the source-based cases
    // expect after their load.
    automate (*a, 5, 0.3f);
    const auto source = a->getChunk();

    for (const auto& c : craftedChunks())
    {
        SCOPED_TRACE (c.name);
        // A new instance for each case, so no case sees another's state.
        vsthost::Plugin p (chunkLibrary());
        ASSERT_TRUE (p.isLoaded());

        if (c.startSnapshot != 0)
        {
            // Selects the case's starting snapshot and waits until its recall has ended on
            // parameter 17.
            automate (p, 18, (float) c.startSnapshot / 31.0f);
            ASSERT_TRUE (p.waitForEvents ([] (auto& ev) { for (auto& e : ev) if (e.kind == vsthost::HostEvent::endEdit && e.index == 17) return true; return false; }, 5000));
        }

        // Kept both as bytes, for refused cases, and as a tree, for the asBefore slots. liveBefore
        // covers parameters 0 to 18.
        const auto before = p.getChunk();
        const auto beforeTree = craft::read (before);
        std::vector<float> liveBefore;
        for (int i = 0; i < 19; ++i)
            liveBefore.push_back (p.getParameter (i));

        p.setChunk (c.make (source));

        for (auto [index, value] : c.live)
            EXPECT_FLOAT_EQ (p.getParameter (index), value == asBefore ? liveBefore[(size_t) index] : value) << "parameter " << index;

        const auto next = p.getChunk();

        if (c.refused)
        {
            // A refused load must leave the next chunk byte-identical, and the remaining checks
            // are skipped.
            EXPECT_EQ (next, before);
            continue;
        }

        if (c.writesTheSourceBack)
        {
            // Trailing zero bytes and the unknown child are not written back, so the instance
            // writes the source exactly.
            EXPECT_EQ (next, source);
        }

        // Whatever format was loaded, the instance writes the current one.
        ASSERT_EQ (std::string (next.begin(), next.begin() + 11), "OLVEX_1_2_0");
        const auto tree = craft::read (next);

        // Values are compared as floats. An asBefore slot must equal the same slot in the chunk
        // written before the load.
        for (auto [k, i, value] : c.stored)
            EXPECT_FLOAT_EQ ((float) craft::slot (tree, k, i), value == asBefore ? (float) craft::slot (beforeTree, k, i) : value)
                << "snapshot " << k << " slot " << i;

        // Compared exactly; a missing setting reads as NaN and fails.
        for (auto [id, value] : c.settings)
            EXPECT_EQ (craft::setting (tree, id), value) << "setting " << id;
    }
}
