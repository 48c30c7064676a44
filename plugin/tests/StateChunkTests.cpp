/*
 * Tests the plug-in's state chunk: the exact bytes a fresh instance saves, byte-identical round
 * trips, how the older tree format and the XML format behind a header are read, and how each entry
 * is checked, clamped or skipped on its own. Bad, oversized or hostile chunks must leave the saved
 * state unchanged and reach no listener. Most tests load chunks built from value trees, XML text
 * or raw nodes through setStateInformation, then compare saved blocks, snapshot values and
 * settings in the fixture's registry. OlvexStateChunk's parse and write are also checked directly
 * against the trees JUCE builds and writes. A disabled test writes fuzz seed chunks to disk.
 */
#include "OlvexTestSupport.h"
#include "plugin/StateChunk.h"
#include "modules/kr_core/tests/ValueTreeStreamViewCheck.h"
#include "support/HostileXmlChunks.h"

#include <random>

using namespace olvextest;

namespace
{
// Saves the whole state into a fresh block; tests compare these blocks byte for byte to tell
// whether a load changed anything.
juce::MemoryBlock chunkOf (OlvexPluginInstance& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// Goes through the host-facing load call, so the block's size is narrowed to the int that call
// takes.
void load (OlvexPluginInstance& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

// Serialises the tree in JUCE's binary value-tree form, the form that both the current and the
// older tree format are read from.
juce::MemoryBlock streamOf (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

// Builds an XML chunk: eight header bytes, a fixed 32-bit word and then the text's UTF-8 byte
// count, followed by the text with no terminating zero. The words go in the machine's byte order,
// since append copies the array's memory as it lies.
juce::MemoryBlock xmlBlock (const juce::String& text)
{
    juce::MemoryBlock block;
    const juce::uint32 header[2] = { 0x21324356, (juce::uint32) text.getNumBytesAsUTF8() };
    block.append (header, 8);
    // The count is of bytes, not characters, so it matches what is appended even for multi-byte
    // text.
    block.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
    return block;
}

/** A chunk of the current format whose snapshot k holds value base + k / 100 in every slot 0..17
    and sel in slot 18. */
juce::ValueTree currentTree (float base, float sel)
{
    // 32 snapshots of 19 parameters each, then an empty SETTINGS node. For example, base 0.2 puts
    // 0.25 into slots 0..17 of snapshot 5.
    juce::ValueTree root ("OLVEX_1_2_0");

    for (int k = 0; k < 32; ++k)
    {
        juce::ValueTree s ("SNAPSHOT");
        s.setProperty ("SNAP_NO", k, nullptr);

        for (int i = 0; i < 19; ++i)
        {
            juce::ValueTree p ("PARAM");
            p.setProperty ("NAME", ParamData::paramName[i], nullptr);
            p.setProperty ("PARAM_ID", i, nullptr);
            // The sum is computed in float before it is widened to double, so a loaded value
            // equals the float the tests compute with the same formula. Slot 18 holds sel in every
            // snapshot.
            p.setProperty ("VALUE", i == 18 ? (double) sel : (double) (base + (float) k / 100.0f), nullptr);
            s.appendChild (p, nullptr);
        }

        root.appendChild (s, nullptr);
    }

    // addSetting finds this node by name, so it has to exist even when no setting is added.
    juce::ValueTree settings ("SETTINGS");
    root.appendChild (settings, nullptr);
    return root;
}

// The value may be of any var kind, so tests can feed settings numbers, text or booleans of the
// wrong kind.
void addSetting (juce::ValueTree& root, int id, const juce::var& value)
{
    juce::ValueTree n ("NA_PARAM");
    n.setProperty ("NAME", ParamData::naParamName[id], nullptr);
    n.setProperty ("PARAM_ID", id, nullptr);
    n.setProperty ("VALUE", value, nullptr);
    root.getChildWithName ("SETTINGS").appendChild (n, nullptr);
}

// Adds nothing; it only gives this suite's TEST_F cases the fixture's plugin, registry and
// helpers.
struct StateChunk : OlvexFixture
{
};
}

// Only the prefix up to the second parameter's name is compared byte for byte. The rest is checked
// through the tree read back from the same chunk.
TEST_F (StateChunk, FreshChunkStartsWithTheExactRecords)
{
    const auto chunk = chunkOf (plugin);
    const auto* b = static_cast<const juce::uint8*> (chunk.getData());

    std::vector<juce::uint8> expected;
    // Appends the string together with its terminating zero, strlen + 1 bytes.
    auto text = [&] (const char* s) { expected.insert (expected.end(), s, s + std::strlen (s) + 1); };
    auto bytes = [&] (std::initializer_list<int> v) { for (auto x : v) expected.push_back ((juce::uint8) x); };

    text ("OLVEX_1_2_0");
    bytes ({ 0x00 });       // no properties
    bytes ({ 0x01, 33 });   // 32 snapshots and the settings
    text ("SNAPSHOT");
    bytes ({ 0x01, 0x01 });   // one property
    text ("SNAP_NO");
    bytes ({ 0x01, 0x05, 0x01, 0, 0, 0, 0 });   // int 0
    bytes ({ 0x01, 19 });                       // 19 parameters
    text ("PARAM");
    bytes ({ 0x01, 0x03 });
    text ("NAME");
    bytes ({ 0x01, 0x08, 0x05 });
    text ("ENGAGE");
    text ("PARAM_ID");
    bytes ({ 0x01, 0x05, 0x01, 0, 0, 0, 0 });
    text ("VALUE");
    bytes ({ 0x01, 0x09, 0x04, 0, 0, 0, 0, 0, 0, 0xf0, 0x3f });   // double 1.0
    bytes ({ 0x00 });                                             // no children
    text ("PARAM");
    bytes ({ 0x01, 0x03 });
    text ("NAME");
    bytes ({ 0x01, 0x0d, 0x05 });
    text ("INPUT LEVEL");

    // Asserted first so the slice compared below never reads past a short chunk.
    ASSERT_GE (chunk.getSize(), expected.size());
    EXPECT_EQ (std::vector<juce::uint8> (b, b + expected.size()), expected);

    juce::MemoryInputStream in (chunk, false);
    const auto tree = juce::ValueTree::readFromStream (in);
    // 32 snapshots and then SETTINGS as the last child, at index 32.
    ASSERT_EQ (tree.getNumChildren(), 33);
    const auto settings = tree.getChild (32);
    EXPECT_TRUE (settings.hasType ("SETTINGS"));

    // A fresh chunk holds exactly these 15 settings, in this order, each with its name and initial
    // value.
    const int savedIds[] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 29, 30 };
    ASSERT_EQ (settings.getNumChildren(), 15);

    for (int j = 0; j < 15; ++j)
    {
        const auto n = settings.getChild (j);
        EXPECT_TRUE (n.hasType ("NA_PARAM"));
        EXPECT_EQ ((int) n["PARAM_ID"], savedIds[j]);
        EXPECT_EQ (n["NAME"].toString(), ParamData::naParamName[savedIds[j]]);
        EXPECT_EQ (n["VALUE"], ParamData::naParamInitialValue (savedIds[j]));
    }

    // The last saved setting is stored as a 64-bit integer, not as a plain int.
    EXPECT_TRUE (settings.getChild (14)["VALUE"].isInt64());
    // The stored double must equal the float 6/13 widened, so saved values pass through float
    // precision.
    EXPECT_EQ ((double) tree.getChild (31).getChild (5)["VALUE"], (double) (6.0f / 13.0f));

    // The per-program state call gives the same bytes as the full state.
    juce::MemoryBlock programChunk;
    plugin.getCurrentProgramStateInformation (programChunk);
    EXPECT_EQ (programChunk, chunk);
}

// The loop selects snapshots 0, 3 and 7 through slot 18 (k / 31) and edits 18 values in each. For
// example, i = 1 and k = 3 gives (7 + 9) % 20 = 16, which is 0.8. It ends on snapshot 7.
TEST_F (StateChunk, RoundTripIsByteIdenticalAndSelectsTheSameSnapshot)
{
    // Distinct values in several snapshots, settings changed, on snapshot 7.
    for (int k : { 0, 3, 7 })
    {
        // The pump lets the change of snapshot be recalled on the message thread before the edits,
        // so the edits land in snapshot k.
        registry.setParamValue (nullptr, 18, (float) k / 31.0f);
        krtest::pumpPending();

        for (int i = 0; i < 18; ++i)
            edit (i, (float) ((i * 7 + k * 3) % 20) / 20.0f);
    }

    registry.setNonAutomatableParamValue (nullptr, ParamData::historyGraphLength, 321);
    registry.setNonAutomatableParamValue (nullptr, ParamData::kMeterMode, 2);
    // A boolean and a 64-bit setting check that these kinds survive the round trip.
    registry.setNonAutomatableParamValue (nullptr, ParamData::shouldBeConnected, false);
    registry.setNonAutomatableParamValue (nullptr, ParamData::connectedDevSn, (juce::int64) 4242);

    const auto a = chunkOf (plugin);

    OlvexPluginInstance other;
    // Attached before the load so that the load's announcement is recorded.
    RecordingListener heard (PluginInstanceTestAccess::params (other));
    load (other, a);

    EXPECT_EQ (chunkOf (other), a);
    EXPECT_EQ (PluginInstanceTestAccess::params (other).preset.currentSnapshot, 7);

    for (int i = 0; i < 18; ++i)
    {
        EXPECT_EQ (PluginInstanceTestAccess::params (other).getParamValue (i), snapshot (7)[(size_t) i]);
        // Each of the 18 values is heard exactly once, not once from the load and again from the
        // recall.
        EXPECT_EQ (heard.countSets (i), 1) << i;
    }

    // Loaded values reach every listener inside gestures, "SNAPSHOTS" first.
    ASSERT_GE (heard.heard.size(), 3u);
    // The first three events are the begin, set and end of slot 18 with 7/31, so the selection is
    // announced before any value.
    EXPECT_EQ (std::vector<Heard> (heard.heard.begin(), heard.heard.begin() + 3), withGesture (18, 7.0f / 31.0f));

    EXPECT_EQ ((int) PluginInstanceTestAccess::params (other).getNonAutomatableParamValue (ParamData::historyGraphLength), 321);
    EXPECT_FALSE ((bool) PluginInstanceTestAccess::params (other).getNonAutomatableParamValue (ParamData::shouldBeConnected));
    EXPECT_EQ ((juce::int64) PluginInstanceTestAccess::params (other).getNonAutomatableParamValue (ParamData::connectedDevSn), 4242);
}

// A stored unit number of 77 is ignored while the instance holds 5, and taken once it holds 0.
TEST_F (StateChunk, TheStoredUnitNumberIsTakenOnlyWhileTheInstanceHasNone)
{
    auto tree = currentTree (0.1f, 0.0f);
    addSetting (tree, ParamData::connectedDevSn, (juce::int64) 77);
    const auto chunk = streamOf (tree);

    registry.setNonAutomatableParamValue (nullptr, ParamData::connectedDevSn, (juce::int64) 5);
    load (plugin, chunk);
    EXPECT_EQ ((juce::int64) registry.getNonAutomatableParamValue (ParamData::connectedDevSn), 5);

    registry.setNonAutomatableParamValue (nullptr, ParamData::connectedDevSn, (juce::int64) 0);
    load (plugin, chunk);
    EXPECT_EQ ((juce::int64) registry.getNonAutomatableParamValue (ParamData::connectedDevSn), 77);
}

// Selection 5/31 with base 0.2 makes snapshot 5 current, so every live value is 0.2 + 5 / 100 =
// 0.25 in float.
TEST_F (StateChunk, NamedSnapshotIsLiveWhenTheCallReturnsAndOthersKeepTheirValues)
{
    const auto chunk = streamOf (currentTree (0.2f, 5.0f / 31.0f));
    load (plugin, chunk);

    EXPECT_EQ (registry.preset.currentSnapshot, 5);
    for (int i = 0; i < 18; ++i)
        EXPECT_EQ (registry.getParamValue (i), 0.25f) << i;

    krtest::pumpPending();   // the recall that follows a change of snapshot sends the same values
    for (int i = 0; i < 18; ++i)
        EXPECT_EQ (registry.getParamValue (i), 0.25f) << i;

    // Every snapshot is loaded, not only the current one; each is checked against currentTree's
    // float formula.
    for (int k = 0; k < 32; ++k)
        EXPECT_EQ (snapshot (k)[0], 0.2f + (float) k / 100.0f) << k;
}

// Each damaged entry is handled on its own, and the undamaged rest of the chunk still loads.
TEST_F (StateChunk, EntriesAreCheckedOneByOneAndValuesClamped)
{
    auto tree = currentTree (0.3f, 0.0f);
    // A snapshot number of 40 drops that whole snapshot, so snapshot 2 stays as it was before the
    // load.
    tree.getChild (2).setProperty ("SNAP_NO", 40, nullptr);                 // skipped
    // The out-of-range id drops only that entry, so snapshot 3 slot 4 keeps its default instead of
    // 0.33.
    tree.getChild (3).getChild (4).setProperty ("PARAM_ID", 25, nullptr);   // skipped
    tree.getChild (0).getChild (3).removeProperty ("VALUE", nullptr);       // default of ATTACK
    // Expected below: 7.5 is clamped to 1, NaN and text give the default, and minus infinity is
    // clamped to 0.
    tree.getChild (0).getChild (1).setProperty ("VALUE", 7.5, nullptr);     // clamped
    tree.getChild (0).getChild (2).setProperty ("VALUE", std::numeric_limits<double>::quiet_NaN(), nullptr);
    tree.getChild (1).getChild (1).setProperty ("VALUE", -std::numeric_limits<double>::infinity(), nullptr);
    tree.getChild (4).getChild (6).setProperty ("VALUE", "text", nullptr);

    // Expected below: 9999 is clamped to 500, -4 to 0, and 2.9 truncates to 2. The live-state
    // settings are not taken, while grMeterZoom is applied and the text for measurePoint leaves 0.
    addSetting (tree, ParamData::historyGraphLength, 9999);
    addSetting (tree, ParamData::metersView, -4);
    addSetting (tree, ParamData::kMeterHoldTime, 2.9);
    addSetting (tree, ParamData::isConnected, true);   // the plug-in's own live state: never from a chunk
    addSetting (tree, ParamData::canUndo, true);
    addSetting (tree, ParamData::canPaste, true);
    addSetting (tree, ParamData::grMeterZoom, 1);        // applied although never written
    addSetting (tree, ParamData::measurePoint, "abc");   // not a number: skipped

    // Captured before the load so the dropped snapshot can be compared whole.
    const auto before2 = snapshot (2);
    load (plugin, streamOf (tree));

    EXPECT_EQ (snapshot (2), before2);
    EXPECT_EQ (snapshot (3)[4], ParamData::paramDefault[4]);
    EXPECT_EQ (snapshot (0)[3], 0.06f);
    EXPECT_EQ (snapshot (0)[1], 1.0f);
    EXPECT_EQ (snapshot (0)[2], ParamData::paramDefault[2]);
    EXPECT_EQ (snapshot (1)[1], 0.0f);
    EXPECT_EQ (snapshot (4)[6], ParamData::paramDefault[6]);

    EXPECT_EQ ((int) registry.getNonAutomatableParamValue (ParamData::historyGraphLength), 500);
    EXPECT_EQ ((int) registry.getNonAutomatableParamValue (ParamData::metersView), 0);
    EXPECT_EQ ((int) registry.getNonAutomatableParamValue (ParamData::kMeterHoldTime), 2);
    EXPECT_FALSE (naBool (ParamData::isConnected));
    // canUndo follows the undo manager's own state rather than the chunk's true.
    EXPECT_EQ (naBool (ParamData::canUndo), registry.undoManager.canUndo());
    EXPECT_FALSE (naBool (ParamData::canPaste));
    EXPECT_TRUE (naBool (ParamData::grMeterZoom));
    EXPECT_EQ ((int) registry.getNonAutomatableParamValue (ParamData::measurePoint), 0);
}

TEST_F (StateChunk, OlderValueTreeFormatGivesEachSnapshotItsOwnValues)
{
    // The older root has no NAME properties. Slot 18 holds 2/31 in each snapshot, which selects
    // snapshot 2.
    juce::ValueTree root ("OLVEX_1_1_0");

    // Numbered snapshots: each keeps its own values (unnumbered ones go to the live snapshot).
    for (int k : { 0, 1, 2 })
    {
        juce::ValueTree s ("SNAPSHOT");
        s.setProperty ("SNAP_NO", k, nullptr);
        for (int i = 0; i < 19; ++i)
        {
            juce::ValueTree p ("PARAM");
            p.setProperty ("PARAM_ID", i, nullptr);
            // Values are doubles such as 0.1 * 3, narrowed to float on load, so the checks use
            // EXPECT_FLOAT_EQ.
            p.setProperty ("VALUE", i == 18 ? 2.0 / 31.0 : 0.1 * (k + 1), nullptr);
            s.appendChild (p, nullptr);
        }
        root.appendChild (s, nullptr);
    }

    juce::ValueTree settings ("SETTINGS");
    // Ids 0, 31, 32 and 33 carry true and id 6 carries 1. The checks below expect isConnected
    // never to be set from them and canPaste to stay false.
    for (auto [id, v] : { std::pair<int, juce::var> { 0, true }, { 31, true }, { 32, true }, { 33, true }, { 6, 1 } })
    {
        juce::ValueTree n ("NA_PARAM");
        n.setProperty ("PARAM_ID", id, nullptr);
        n.setProperty ("VALUE", v, nullptr);
        settings.appendChild (n, nullptr);
    }
    root.appendChild (settings, nullptr);

    // Records every change to the live-state settings, so a single set of isConnected would show
    // even if a later step undid it.
    NaRecorder live (registry, { ParamData::isConnected, ParamData::canUndo, ParamData::canRedo, ParamData::canPaste });
    load (plugin, streamOf (root));

    EXPECT_FLOAT_EQ (snapshot (0)[0], 0.1f);
    EXPECT_FLOAT_EQ (snapshot (1)[0], 0.2f);
    EXPECT_FLOAT_EQ (snapshot (2)[0], 0.3f);
    EXPECT_EQ (registry.preset.currentSnapshot, 2);
    EXPECT_FLOAT_EQ (registry.getParamValue (5), 0.3f);   // the named snapshot is live at once

    krtest::pumpPending();
    EXPECT_FLOAT_EQ (registry.getParamValue (5), 0.3f);   // and stays live after the recall
    // The recall after the load leaves the other snapshots alone; snapshot 0 keeps its own 0.1.
    EXPECT_FLOAT_EQ (snapshot (0)[5], 0.1f);

    for (auto& [index, value] : live.heard)
        EXPECT_NE (index, ParamData::isConnected) << "live state set from a chunk";
    EXPECT_FALSE (naBool (ParamData::canPaste));
    EXPECT_EQ ((int) registry.getNonAutomatableParamValue (ParamData::kMeterMode), 1);
}

// Presets are picked by their presetNo attribute. Both the lower-case settings element and
// "VALUES" written in capitals are read, and KMode 9 is clamped.
TEST_F (StateChunk, OldestXmlFormat)
{
    load (plugin, xmlBlock ("<KorrinLimiterV_1_0_2>"
                            "<menusettings sttngMainWindowView=\"2\" sttngHistoryGraphLength=\"250\" sttngKMeterKMode=\"9\"/>"
                            "<Preset presetNo=\"1\"><Values paramNo_0=\"0.9\"/></Preset>"
                            "<Preset presetNo=\"0\"><VALUES paramNo_0=\"0.25\" paramNo_3=\"0.5\" paramNo_18=\"0.1\"/></Preset>"
                            "</KorrinLimiterV_1_0_2>"));

    EXPECT_EQ ((int) registry.getNonAutomatableParamValue (ParamData::metersView), 2);
    EXPECT_EQ ((int) registry.getNonAutomatableParamValue (ParamData::historyGraphLength), 250);
    EXPECT_EQ ((int) registry.getNonAutomatableParamValue (ParamData::kMeterMode), 2);      // clamped
    EXPECT_TRUE (registry.getNonAutomatableParamValue (ParamData::measurePoint).isInt());   // missing: set again as int

    // The expected snapshot comes from the same mapping the loader uses, so the test does not rest
    // on how 0.1 rounds to a snapshot number.
    const int n = kr::snapshotNumberFromValue (0.1f);
    EXPECT_EQ (registry.preset.currentSnapshot, n);
    EXPECT_EQ (registry.getParamValue (0), 0.25f);
    EXPECT_EQ (registry.getParamValue (3), 0.5f);
    // An attribute missing from the preset gives 0, not the parameter's default.
    EXPECT_EQ (registry.getParamValue (1), 0.0f);   // missing attribute
    krtest::pumpPending();
    EXPECT_EQ (registry.getParamValue (0), 0.25f);
    EXPECT_EQ (snapshot (n)[0], 0.25f);
}

TEST_F (StateChunk, XmlWithoutMenuSettingsOrWithAnotherRoot)
{
    // The preset's element name does not matter, only its presetNo attribute.
    load (plugin, xmlBlock ("<KorrinLimiterV_1_0_2><x presetNo=\"0\"><Values paramNo_2=\"0.5\"/></x></KorrinLimiterV_1_0_2>"));
    EXPECT_EQ (registry.getParamValue (2), 0.5f);
    EXPECT_EQ (registry.preset.currentSnapshot, 0);

    const auto before = chunkOf (plugin);
    // Under an unknown root the chunk is refused as a whole, so the saved bytes do not change.
    load (plugin, xmlBlock ("<Other><x presetNo=\"0\"><Values paramNo_2=\"0.9\"/></x></Other>"));
    EXPECT_EQ (chunkOf (plugin), before);
}

namespace
{
/** An old chunk whose preset 0 sets parameter 2 to 0.5, followed by the children of a shape. */
juce::MemoryBlock oldChunkWith (const krtest::XmlShape& shape)
{
    // The preset goes in after the first '>' of the text, so it lands inside the root only while
    // the text opens with the root's start tag.
    auto text = krtest::xmlTextOf (shape);
    text.insert (text.find ('>') + 1, "<Preset presetNo=\"0\"><Values paramNo_2=\"0.5\"/></Preset>");
    const auto chunk = krtest::xmlChunkOf (text);
    // Copies the bytes into a MemoryBlock.
    return { chunk.data(), chunk.size() };
}
}

TEST_F (StateChunk, OldChunksBeyondWhatTheFormatHoldsChangeNothing)
{
    using Limits = kr::XmlChunkLimits;
    // Saved before any load so that every refused shape can be compared against it.
    const auto before = chunkOf (plugin);
    RecordingListener heard (registry);

    // The root and preset 0 are three elements and one attribute.
    const krtest::XmlShape refused[] = {
        { 1, Limits::attributesOnOneElement + 1, false, true, 0 },
        { Limits::elements - 2, 0, false, false, 0 },
        { Limits::elements - 2, 0, true, false, 0 },
        { Limits::attributes / Limits::attributesOnOneElement, Limits::attributesOnOneElement, false, true, 0 },
    };

    for (const auto& shape : refused)
    {
        load (plugin, oldChunkWith (shape));
        EXPECT_EQ (chunkOf (plugin), before) << shape.elements << " elements of " << shape.attributesPerElement;
    }

    // Pumped so that any queued load announcement would reach the listener before the check.
    krtest::pumpPending();
    EXPECT_TRUE (heard.heard.empty());

    // One less of each loads.
    for (auto shape : refused)
    {
        // Parameter 2 is reset to 0 first, so a load that succeeds shows as 0.5. Each shape then
        // loses one attribute per element when it has more than one, and otherwise one element.
        edit (2, 0.0f);
        (shape.attributesPerElement > 1 ? shape.attributesPerElement : shape.elements) -= 1;
        load (plugin, oldChunkWith (shape));
        EXPECT_EQ (registry.getParamValue (2), 0.5f) << shape.elements << " elements of " << shape.attributesPerElement;
    }
}

TEST_F (StateChunk, BadChunksChangeNothingAndTellNobody)
{
    // A changed value makes the saved state differ from a fresh one, so a load that fell back to
    // defaults would show.
    edit (4, 1.0f);
    const auto before = chunkOf (plugin);
    RecordingListener heard (registry);

    // Seeded so that the 4096 random bytes are the same on every run.
    juce::Random random (7);
    std::vector<juce::MemoryBlock> bad;
    // The cases are an empty block, one byte, an unknown root version, non-XML text behind an XML
    // header, random bytes, a hostile record and the first half of a valid chunk.
    bad.push_back ({});
    bad.push_back (juce::MemoryBlock ("\x01", 1));
    bad.push_back (streamOf (juce::ValueTree ("OLVEX_9_9_9")));
    bad.push_back (xmlBlock ("not xml at all <<<"));

    juce::MemoryBlock garbage (4096);
    random.fillBitsRandomly (garbage.getData(), garbage.getSize());
    bad.push_back (garbage);

    const juce::uint8 hostile[] = { 'O', 'L', 'V', 'E', 'X', '_', '1', '_', '2', '_', '0', 0, 0, 4, 0xff, 0xff, 0xff, 0x7f };
    bad.push_back (juce::MemoryBlock (hostile, sizeof (hostile)));

    auto truncated = before;
    truncated.setSize (before.getSize() / 2);
    bad.push_back (truncated);

    for (const auto& b : bad)
    {
        // The state is compared after each chunk, so any chunk that was partly applied shows at
        // once.
        plugin.setStateInformation (b.getData(), (int) b.getSize());
        EXPECT_EQ (chunkOf (plugin), before);
    }

    // Null data with a nonzero size must also be refused without reading.
    plugin.setStateInformation (nullptr, 100);
    krtest::pumpPending();
    EXPECT_TRUE (heard.heard.empty());
    EXPECT_EQ (chunkOf (plugin), before);
}

TEST_F (StateChunk, ParseRefusesChunksBeyondTheSizeLimit)
{
    auto big = chunkOf (plugin);
    EXPECT_TRUE (OlvexStateChunk::parse (big.getData(), big.getSize()).has_value());
    // Grown by one byte, zero-filled, past maxChunkBytes. The padding alone would be accepted, as
    // the odd-chunk test shows, so the size is the only reason for refusal.
    big.setSize (OlvexStateChunk::maxChunkBytes + 1, true);
    EXPECT_FALSE (OlvexStateChunk::parse (big.getData(), big.getSize()).has_value());
}

TEST_F (StateChunk, StateCallsFromAHostThreadWhileTheMessageThreadRuns)
{
    const auto crafted = streamOf (currentTree (0.4f, 3.0f / 31.0f));
    std::atomic<bool> done { false };
    juce::MemoryBlock saved;

    // For 20 rounds the host thread loads, saves and selects snapshot round % 4 while this thread
    // keeps dispatching messages. Only the last save is checked: it must still parse.
    std::thread host ([&] {
        for (int round = 0; round < 20; ++round)
        {
            plugin.setStateInformation (crafted.getData(), (int) crafted.getSize());
            plugin.getStateInformation (saved);
            // Setting a parameter from the host's thread leaves work for the message thread, which
            // the loop below pumps.
            plugin.getParameters()[18]->setValue ((float) (round % 4) / 31.0f);
        }
        done = true;
    });

    while (! done)
    {
        krtest::pumpPending();
        // Yields so the host thread gets time between pumps instead of being starved by a busy
        // loop.
        juce::Thread::yield();
    }

    host.join();
    // One more pump so nothing queued by the last round is left when the instance is destroyed.
    krtest::pumpPending();
    EXPECT_TRUE (OlvexStateChunk::parse (saved.getData(), saved.getSize()).has_value());
}

namespace
{
/** The chunk as a value tree that JUCE writes, node by node. */
juce::MemoryBlock chunkAsTree (const OlvexStateChunk::Saved& saved)
{
    // The reference that write is held to: the same tree built with JUCE's own nodes, floats
    // widened to double, and settings in savedSettings order.
    juce::ValueTree root ("OLVEX_1_2_0");

    for (int k = 0; k < 32; ++k)
    {
        juce::ValueTree snapshotNode ("SNAPSHOT");
        snapshotNode.setProperty ("SNAP_NO", k, nullptr);

        for (int i = 0; i < 19; ++i)
        {
            juce::ValueTree param ("PARAM");
            param.setProperty ("NAME", ParamData::paramName[i], nullptr);
            param.setProperty ("PARAM_ID", i, nullptr);
            param.setProperty ("VALUE", (double) saved.snapshots[(size_t) k][(size_t) i], nullptr);
            snapshotNode.appendChild (param, nullptr);
        }

        root.appendChild (snapshotNode, nullptr);
    }

    juce::ValueTree settings ("SETTINGS");

    for (size_t s = 0; s < OlvexStateChunk::numSavedSettings; ++s)
    {
        const auto index = OlvexStateChunk::savedSettings[s];
        juce::ValueTree naParam ("NA_PARAM");
        naParam.setProperty ("NAME", ParamData::naParamName[index], nullptr);
        naParam.setProperty ("PARAM_ID", index, nullptr);
        naParam.setProperty ("VALUE", saved.settings[s], nullptr);
        settings.appendChild (naParam, nullptr);
    }

    root.appendChild (settings, nullptr);
    return streamOf (root);
}

// Settings must match in order, id and value; equalsWithSameType makes an int differ from a bool
// or int64 of the same number.
bool samePlans (const OlvexStateChunk::Plan& a, const OlvexStateChunk::Plan& b)
{
    if (a.format != b.format || a.slots != b.slots || a.selection != b.selection || a.live != b.live
        || a.settings.size() != b.settings.size())
        return false;

    for (size_t i = 0; i < a.settings.size(); ++i)
        if (a.settings[i].first != b.settings[i].first || ! a.settings[i].second.equalsWithSameType (b.settings[i].second))
            return false;

    return true;
}
}

TEST_F (StateChunk, WrittenBytesAreThoseOfTheValueTreeJuceWrites)
{
    OlvexStateChunk::Saved saved;
    // Fixed seed; values are millionths between 0 and 1 inclusive.
    std::mt19937 random (1214);

    for (auto& row : saved.snapshots)
        for (auto& v : row)
            v = (float) (random() % 1000001) / 1000000.0f;

    // Edge values: both ends of the range and the smallest denormal, which must survive widening
    // to double.
    saved.snapshots[0][0] = 0.0f;
    saved.snapshots[0][1] = 1.0f;
    saved.snapshots[0][2] = std::numeric_limits<float>::denorm_min();

    // Every kind a setting may hold, and kinds it never should: the bytes still match.
    const juce::var kinds[] = { true, false, 0, -1, 500, (juce::int64) 65535, (juce::int64) 1 << 40, 0.5, -1.0e300,
                                juce::var(), "text", juce::Array<juce::var> { 1, "two" } };

    // Each round shifts the kinds by one across the settings, so every setting holds every kind
    // over the rounds. For example, in round 2 setting 0 holds kinds[2], which is 0.
    for (size_t round = 0; round < std::size (kinds); ++round)
    {
        for (size_t s = 0; s < OlvexStateChunk::numSavedSettings; ++s)
            saved.settings[s] = kinds[(round + s) % std::size (kinds)];

        const auto expected = chunkAsTree (saved);
        EXPECT_EQ (OlvexStateChunk::write (saved), expected) << "round " << round;

        // Into a block that holds something already: replaced, size and all.
        juce::MemoryBlock used (3 * expected.getSize(), true);
        OlvexStateChunk::write (saved, used);
        EXPECT_EQ (used, expected) << "round " << round;

        // A one-byte block must grow to the whole chunk.
        juce::MemoryBlock small ("x", 1);
        OlvexStateChunk::write (saved, small);
        EXPECT_EQ (small, expected) << "round " << round;
    }
}

TEST_F (StateChunk, OddButValidChunksReadAsTheTreeJuceBuildsFromThem)
{
    using krtest::RawNode;

    // RawNode writes properties in any order and repeats them, which a ValueTree cannot hold.
    const auto param = [] (int id, const juce::var& value) { return RawNode { "PARAM", { { "NAME", "x" }, { "PARAM_ID", id }, { "VALUE", value } }, {} }; };
    const auto snapshotOf = [] (const juce::var& number, std::vector<RawNode> params) { return RawNode { "SNAPSHOT", { { "SNAP_NO", number } }, std::move (params) }; };
    const auto setting = [] (const juce::var& id, const juce::var& value) { return RawNode { "NA_PARAM", { { "PARAM_ID", id }, { "VALUE", value } }, {} }; };

    // Repeated names (the last value counts), other orders, extra properties and children,
    // numbers as other kinds, 'S' written as an overlong UTF-8 sequence (JUCE reads it as 'S'),
    // unknown nodes, and each older format.
    const RawNode odd[] = {
        { "OLVEX_1_2_0", { { "EXTRA", 1 } }, {
                                                 snapshotOf (3, { param (0, 0.1), { "PARAM", { { "VALUE", 0.2 }, { "PARAM_ID", 1 }, { "VALUE", 0.3 } }, { param (2, 0.9) } }, { "PARAM", { { "PARAM_ID", 2 }, { "PARAM_ID", "4" }, { "VALUE", "0.75 dB" } }, {} }, { "PARAM", { { "PARAM_ID", 5.9 } }, {} }, { "OTHER", { { "PARAM_ID", 6 }, { "VALUE", 0.5 } }, {} }, { "PARAM", { { "PARAM_ID", (juce::int64) 7 }, { "VALUE", true } }, {} } }),
                                                 snapshotOf ("4", { param (0, 0.4) }),
                                                 snapshotOf (2.7, { param (0, 0.27) }),
                                                 { "SNAPSHOT", { { "SNAP_NO", 6 }, { "SNAP_NO", 5 } }, { param (3, 0.55), param (18, 5.0 / 31.0) } },
                                                 { "\xc1\x93NAPSHOT", { { "SNAP_NO", 0 } }, { param (18, 5.0 / 31.0), param (1, 0.01) } },
                                                 { "UNKNOWN", {}, { snapshotOf (1, { param (0, 0.99) }) } },
                                                 { "SETTINGS", {}, { setting (8, 300), setting ("9", true), setting (8, 200), { "NA_PARAM", { { "PARAM_ID", 10 } }, {} }, { "ANY", { { "VALUE", 1 }, { "PARAM_ID", 11 }, { "VALUE", 0 } }, {} }, setting (2.5, 2) } },
                                             } },
        { "OLVEX_1_1_0", {}, {
                                 { "SNAPSHOT", {}, { param (0, 0.3), param (0, 0.35), param (18, 2.0 / 31.0), { "ANY", { { "PARAM_ID", 4 }, { "VALUE", 1 } }, {} } } },
                                 snapshotOf (7, { param (1, 0.7) }),
                                 { "SETTINGS", {}, { setting (0, true), setting (6, 1) } },
                             } },
    };

    for (size_t c = 0; c < std::size (odd); ++c)
    {
        // For each odd chunk, JUCE's rebuilt tree is written back out. The chunk's own plan has to
        // equal the plan of that rewrite.
        const auto raw = odd[c].stream();

        // The same chunk as JUCE writes it back once it has built the tree.
        const auto rewritten = streamOf (kr::readValueTreeSafely (raw.getData(), raw.getSize()));
        // The stream view must read the raw chunk the way JUCE's tree does, reporting no
        // difference.
        ASSERT_EQ (krtest::describeViewDifference (raw.getData(), raw.getSize()), "") << c;

        const auto plan = OlvexStateChunk::parse (raw.getData(), raw.getSize());
        const auto planOfRewritten = OlvexStateChunk::parse (rewritten.getData(), rewritten.getSize());
        ASSERT_TRUE (plan.has_value()) << c;
        ASSERT_TRUE (planOfRewritten.has_value()) << c;
        EXPECT_TRUE (samePlans (*plan, *planOfRewritten)) << c;
    }

    // What the first chunk holds, read as its tree reads.
    const auto raw = odd[0].stream();
    const auto plan = OlvexStateChunk::parse (raw.getData(), raw.getSize());
    ASSERT_TRUE (plan.has_value());
    // Checks below follow what the tree holds: the later of repeated properties, text read as its
    // number, and only PARAM nodes directly under a snapshot.
    const auto& slots = plan->slots;
    EXPECT_EQ (slots[3][0], 0.1f);
    EXPECT_EQ (slots[3][1], 0.3f);                         // the later "VALUE"
    EXPECT_EQ (slots[3][4], 0.75f);                        // the later "PARAM_ID", a text read by its number
    EXPECT_FALSE (slots[3][2].has_value());                // a child of a "PARAM" is no entry of its own
    EXPECT_EQ (slots[3][5], ParamData::paramDefault[3]);   // no "VALUE": the default of its position
    EXPECT_FALSE (slots[3][6].has_value());                // not a "PARAM"
    EXPECT_EQ (slots[3][7], 1.0f);
    EXPECT_EQ (slots[4][0], 0.4f);
    EXPECT_EQ (slots[2][0], 0.27f);
    EXPECT_EQ (slots[5][3], 0.55f);   // the later "SNAP_NO"
    EXPECT_FALSE (slots[6][3].has_value());
    EXPECT_EQ (slots[0][1], 0.01f);           // the overlong 'S' still names a snapshot
    EXPECT_FALSE (slots[1][0].has_value());   // inside an unknown node

    // Settings are kept in order, repeats included. Text id "9" reads as 9, true as 1, and id 2.5
    // as 2. A missing VALUE gives a void var, and a node of any name under SETTINGS counts.
    const std::vector<std::pair<int, juce::var>> settings { { 8, 300 }, { 9, 1 }, { 8, 200 }, { 10, juce::var() }, { 11, 0 }, { 2, 2 } };
    ASSERT_EQ (plan->settings.size(), settings.size());
    for (size_t i = 0; i < settings.size(); ++i)
    {
        EXPECT_EQ (plan->settings[i].first, settings[i].first) << i;
        EXPECT_TRUE (plan->settings[i].second.equalsWithSameType (settings[i].second)) << i << ": " << plan->settings[i].second.toString();
    }

    // Loaded, it selects snapshot 5 through snapshot 0's slot 18, and a chunk with padding loads alike.
    auto padded = raw;
    // Four trailing zero bytes after the tree do not stop the load.
    padded.append ("\0\0\0\0", 4);
    load (plugin, padded);
    EXPECT_EQ (registry.preset.currentSnapshot, 5);
    EXPECT_EQ (registry.getParamValue (3), 0.55f);
}

// Writes the fuzzer's seed chunks (plugin/fuzz/seeds) into the working folder; run by hand with
// --gtest_also_run_disabled_tests when the format's writer changes.
TEST_F (StateChunk, DISABLED_WriteFuzzSeeds)
{
    // Writes into plugin_chunk under the working folder; createDirectory leaves an existing folder
    // as it is.
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile ("plugin_chunk");
    folder.createDirectory();

    // chunkOf is called once for the data and once for the size; both describe the same untouched
    // state.
    folder.getChildFile ("fresh.chunk").replaceWithData (chunkOf (plugin).getData(), chunkOf (plugin).getSize());

    auto tree = currentTree (0.3f, 2.0f / 31.0f);
    addSetting (tree, ParamData::historyGraphLength, 300);
    addSetting (tree, ParamData::connectedDevSn, (juce::int64) 12);
    const auto current = streamOf (tree);
    folder.getChildFile ("current.chunk").replaceWithData (current.getData(), current.getSize());

    // The older root holding the first two snapshots and the settings of the current tree.
    juce::ValueTree old ("OLVEX_1_1_0");
    for (int k = 0; k < 2; ++k)
        old.appendChild (tree.getChild (k).createCopy(), nullptr);
    old.appendChild (tree.getChildWithName ("SETTINGS").createCopy(), nullptr);
    const auto v110 = streamOf (old);
    folder.getChildFile ("v110.chunk").replaceWithData (v110.getData(), v110.getSize());

    const auto xml = xmlBlock ("<KorrinLimiterV_1_0_2><MenuSettings sttngMainWindowView=\"1\" sttngHistoryGraphLength=\"150\"/>"
                               "<P presetNo=\"0\"><Values paramNo_0=\"1\" paramNo_9=\"0.25\" paramNo_18=\"0.5\"/></P></KorrinLimiterV_1_0_2>");
    folder.getChildFile ("xml.chunk").replaceWithData (xml.getData(), xml.getSize());

    // Odd but valid chunks, and a few that are refused, as hosts and old versions hand them over.
    const auto save = [&folder] (const char* name, const juce::MemoryBlock& block) {
        folder.getChildFile (name).replaceWithData (block.getData(), block.getSize());
    };

    // Snapshots with no SNAP_NO, which the older format gives to the live snapshot.
    juce::ValueTree unnumbered ("OLVEX_1_1_0");
    for (double v : { 0.3, 0.6 })
    {
        juce::ValueTree s ("SNAPSHOT");
        juce::ValueTree p ("PARAM");
        p.setProperty ("PARAM_ID", 1, nullptr);
        p.setProperty ("VALUE", v, nullptr);
        s.appendChild (p, nullptr);
        unnumbered.appendChild (s, nullptr);
    }
    save ("v110-unnumbered.chunk", streamOf (unnumbered));

    // Every number is stored as text, including "nan", the lowest 32-bit integer, and a setting of
    // 20 digits, beyond the 64-bit range.
    juce::ValueTree texts ("OLVEX_1_1_0");
    {
        juce::ValueTree s ("SNAPSHOT");
        s.setProperty ("SNAP_NO", "4", nullptr);
        for (auto [id, v] : { std::pair<const char*, const char*> { "1", "0.45" }, { "18", "0.14" }, { "2", "nan" }, { "3", "-2147483648" } })
        {
            juce::ValueTree p ("PARAM");
            p.setProperty ("PARAM_ID", id, nullptr);
            p.setProperty ("VALUE", v, nullptr);
            s.appendChild (p, nullptr);
        }
        texts.appendChild (s, nullptr);
        juce::ValueTree settings ("SETTINGS");
        juce::ValueTree n ("NA_PARAM");
        n.setProperty ("PARAM_ID", "8", nullptr);
        n.setProperty ("VALUE", "99999999999999999999", nullptr);
        settings.appendChild (n, nullptr);
        texts.appendChild (settings, nullptr);
    }
    save ("v110-text.chunk", streamOf (texts));

    auto padded = current;
    padded.append ("\0\0\0\0", 4);
    save ("padded.chunk", padded);

    // 40 UNKNOWN nodes nested one inside the next under the root.
    auto deepTree = tree.createCopy();
    auto node = deepTree;
    for (int i = 0; i < 40; ++i)
    {
        juce::ValueTree child ("UNKNOWN");
        child.setProperty ("V", i, nullptr);
        node.appendChild (child, nullptr);
        node = child;
    }
    save ("deep-unknown.chunk", streamOf (deepTree));

    // A declaration, a comment, and an attribute holding angle brackets come before 64 presets.
    // CDATA, a processing instruction and empty elements follow them.
    juce::String presets = "<?xml version=\"1.0\"?>\n<!-- <old> <writer> --><KorrinLimiterV_1_0_2 note=\"<a><b>\">"
                           "<MenuSettings sttngHistoryGraphLength=\"300\"/>";
    for (int i = 0; i < 64; ++i)
        presets << "<Preset presetNo=\"" << i << "\"><Values paramNo_1=\"0.35\" paramNo_18=\"0\"/></Preset>";
    presets << "<![CDATA[<c><d>]]><?pi <e>?><x/><x/></KorrinLimiterV_1_0_2>";
    save ("xml-presets.chunk", xmlBlock (presets));

    // A document type declaring an entity that refers to itself, and an ampersand followed by
    // tags.
    save ("xml-doctype.chunk", xmlBlock ("<!DOCTYPE R [<!ENTITY e \"&e;\">]><KorrinLimiterV_1_0_2>&e;</KorrinLimiterV_1_0_2>"));
    save ("xml-entity-tags.chunk", xmlBlock ("<KorrinLimiterV_1_0_2>&<a><a><a>;</KorrinLimiterV_1_0_2>"));

    // Old chunks just beyond what the format holds: attributes on one element, elements, distinct
    // element names, attributes in all.
    using Limits = kr::XmlChunkLimits;
    // The first three shapes are those the refusal test loads; each is one beyond a limit.
    save ("xml-attributes-on-one-element.chunk", oldChunkWith ({ 1, Limits::attributesOnOneElement + 1, false, true, 0 }));
    save ("xml-elements.chunk", oldChunkWith ({ Limits::elements - 2, 0, false, false, 0 }));
    save ("xml-distinct-element-names.chunk", oldChunkWith ({ Limits::elements - 2, 0, true, false, 0 }));
    save ("xml-attributes.chunk", oldChunkWith ({ Limits::attributes / Limits::attributesOnOneElement, Limits::attributesOnOneElement, false, false, 0 }));
}
