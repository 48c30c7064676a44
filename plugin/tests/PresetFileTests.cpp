/*
 * Drives the save, load and reset commands of an instance end to end through the message loop,
 * with a fixture that replaces the file dialog by a callback. The callback records each title and
 * flag set in asked, then hands answer to the instance, or calls nothing back when answer is the
 * empty File, as a cancelled dialog would. Files go into a fresh folder named after a temporary
 * file and removed afterwards. Tests compare whole state chunks from getStateInformation before
 * and after, so any change to stored state, automatable or not, shows up.
 */
#include "OlvexTestSupport.h"
#include "plugin/StateChunk.h"
#include "support/HostileXmlChunks.h"

#include <sys/stat.h>

using namespace olvextest;

namespace
{
/** Answers the instance's file chooser as a user would, and remembers what was asked. */
struct PresetFiles : OlvexFixture
{
    PresetFiles()
    {
        // The TemporaryFile only supplies a unique path; the folder itself is made here, and the
        // test is marked failed if that fails.
        EXPECT_TRUE (folder.createDirectory());

        PluginInstanceTestAccess::choosePresetFile (plugin) = [this] (const juce::String& title, int flags, std::function<void (const juce::File&)> onChosen) {
            asked.push_back ({ title, flags });

            if (answer != juce::File())
                onChosen (answer);
        };
    }

    ~PresetFiles() override { folder.deleteRecursively(); }

    juce::MemoryBlock chunk()
    {
        juce::MemoryBlock block;
        // The chunk the host would save; tests compare it byte for byte.
        plugin.getStateInformation (block);
        return block;
    }

    juce::TemporaryFile tempName;
    juce::File folder = tempName.getFile();
    juce::File answer;
    std::vector<std::pair<juce::String, int>> asked;
};
}

TEST_F (PresetFiles, SaveCommandWritesTheChunkUnderTheKrrpName)
{
    // Moves one parameter off its default, so the written chunk differs from a fresh instance's.
    edit (2, 0.9f);

    // The chosen extension is replaced by .krrp, or .krrp is added when there is none; mix is
    // saved twice, so the folder ends with mix.krrp and live.krrp.
    const struct
    {
        const char* chosen;
        const char* written;
    } cases[] = {
        { "mix", "mix.krrp" },
        { "mix.txt", "mix.krrp" },
        { "live.krrp", "live.krrp" },
    };

    for (const auto& c : cases)
    {
        answer = folder.getChildFile (c.chosen);
        send (juce::Identifier ("Save hidden preset"));

        const auto written = folder.getChildFile (c.written);
        ASSERT_TRUE (written.existsAsFile()) << c.chosen;

        juce::MemoryBlock content;
        ASSERT_TRUE (written.loadFileAsData (content));
        EXPECT_EQ (content, chunk());
        // A file under the chosen name may exist only when that name already is the .krrp name, so
        // nothing is left under the dialog's own name.
        EXPECT_FALSE (folder.getChildFile (c.chosen).existsAsFile() && juce::String (c.chosen) != c.written);
    }

    ASSERT_FALSE (asked.empty());
    EXPECT_EQ (asked.front().first, "Save preset...");
    EXPECT_EQ (asked.front().second, 134);   // save mode, files listed, a question before replacing

    // Nothing but the presets is left in the folder: no temporary file.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*").size(), 2);
}

TEST_F (PresetFiles, LoadCommandGivesWhatTheHostRestoreGives)
{
    // Selecting snapshot 4 posts a recall that the pump runs before the edit, so the edit lands in
    // snapshot 4.
    registry.setParamValue (nullptr, 18, 4.0f / 31.0f);
    krtest::pumpPending();
    edit (7, 0.77f);
    // A non-automatable value too, so the comparison covers state that the host parameters do not
    // carry.
    registry.setNonAutomatableParamValue (nullptr, ParamData::historyGraphLength, 111);

    answer = folder.getChildFile ("a.krrp");
    send (juce::Identifier ("Save hidden preset"));
    const auto saved = chunk();

    // Two fresh instances: one loads through the command and the dialog, the other through the
    // host restore call; both must then save exactly the bytes that were saved.
    OlvexPluginInstance viaFile, viaHost;
    PluginInstanceTestAccess::choosePresetFile (viaFile) = [this] (const juce::String& title, int flags, std::function<void (const juce::File&)> onChosen) {
        asked.push_back ({ title, flags });
        onChosen (answer);
    };

    viaFile.sendCommand (std::make_unique<KrCommand> (juce::Identifier ("Load hidden preset")));
    krtest::pumpPending();
    viaHost.setStateInformation (saved.getData(), (int) saved.getSize());
    krtest::pumpPending();

    juce::MemoryBlock a, b;
    viaFile.getStateInformation (a);
    viaHost.getStateInformation (b);
    EXPECT_EQ (a, saved);
    EXPECT_EQ (b, saved);
    // Beyond equal bytes, the loaded instance has snapshot 4 selected and the edited value live.
    EXPECT_EQ (PluginInstanceTestAccess::params (viaFile).preset.currentSnapshot, 4);
    EXPECT_EQ (PluginInstanceTestAccess::params (viaFile).getParamValue (7), 0.77f);
    EXPECT_EQ (asked.back(), std::make_pair (juce::String ("Load preset..."), 5));
}

TEST_F (PresetFiles, FilesThatAreNoChunkChangeNothing)
{
    const auto before = chunk();
    RecordingListener heard (registry);

    const auto text = folder.getChildFile ("notes.krrp");
    ASSERT_TRUE (text.replaceWithText ("just some text"));
    const auto empty = folder.getChildFile ("empty.krrp");
    ASSERT_TRUE (empty.create());

    // An old chunk that sets a value, with more attributes on one element than the format holds.
    auto crowdedText = krtest::xmlTextOf ({ 1, kr::XmlChunkLimits::attributesOnOneElement + 1, false, true, 0 });
    // Inserted right after the first tag's closing '>', so a parser that accepted the crowded
    // element would set parameter 2 to 0.5; the test requires the whole chunk to be refused
    // instead.
    crowdedText.insert (crowdedText.find ('>') + 1, "<Preset presetNo=\"0\"><Values paramNo_2=\"0.5\"/></Preset>");
    const auto crowdedChunk = krtest::xmlChunkOf (crowdedText);
    const auto crowded = folder.getChildFile ("crowded.krrp");
    ASSERT_TRUE (crowded.replaceWithData (crowdedChunk.data(), crowdedChunk.size()));

    // Plain text, an empty file, the folder itself, a missing path and the crowded chunk: each
    // fails through the command and through loadPresetFile, which returns false.
    for (const auto& f : { text, empty, folder, folder.getChildFile ("missing.krrp"), crowded })
    {
        answer = f;
        send (juce::Identifier ("Load hidden preset"));
        EXPECT_FALSE (PluginInstanceTestAccess::loadPresetFile (plugin, f));
    }

    EXPECT_EQ (chunk(), before);
    // A refused load announces no gestures and no values to any listener.
    EXPECT_TRUE (heard.heard.empty());
}

TEST_F (PresetFiles, APipeIsRefusedAtOnceWithAMessage)
{
    const auto before = chunk();
    RecordingListener heard (registry);
    std::vector<juce::String> messages;
    PluginInstanceTestAccess::showPresetProblem (plugin) = [&] (const juce::String&, const juce::String& m) { messages.push_back (m); };

    // Nobody ever writes to it: a reader that opened it would wait for ever.
    const auto pipe = folder.getChildFile ("pipe.krrp");
    // mkfifo returns 0 on success; 0600 gives the owner read and write.
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    answer = pipe;
    // The message must come without the pipe being read, and neither the state nor any listener
    // may change.
    send (juce::Identifier ("Load hidden preset"));

    ASSERT_EQ (messages.size(), 1u);
    EXPECT_EQ (messages[0], "\"pipe.krrp\" is not a regular file. Only preset files can be loaded.");
    EXPECT_EQ (chunk(), before);
    EXPECT_TRUE (heard.heard.empty());
}

// Every failed save is told, naming the file that was to be written and why in the user's
// words, and leaves the folder as it was; failures that root cannot pass either.
TEST_F (PresetFiles, AFailedSaveTellsWhichFileAndWhy)
{
    std::vector<std::pair<juce::String, juce::String>> told;
    PluginInstanceTestAccess::showPresetProblem (plugin) = [&] (const juce::String& t, const juce::String& m) { told.push_back ({ t, m }); };

    const auto plainFile = folder.getChildFile ("plain");
    ASSERT_TRUE (plainFile.replaceWithText ("plain"));
    ASSERT_TRUE (folder.getChildFile ("taken.krrp").createDirectory());

    // written is relative to the folder; where the parent is a file, plain/a.txt names
    // plain/a.krrp; the long-name case has no written path, and its target is the chosen name with
    // .krrp, 251 + 5 = 256 characters.
    const struct
    {
        juce::File chosen;
        const char* written;
        juce::String why;
    } cases[] = {
        { folder.getChildFile ("nosub/a"), "nosub/a.krrp", "The folder \"" + folder.getChildFile ("nosub").getFullPathName() + "\" does not exist." },
        { plainFile.getChildFile ("a.txt"), "plain/a.krrp", "is a file, not a folder." },
        { folder.getChildFile (juce::String::repeatedString ("n", 251)), nullptr, "The name is too long for the disk." },
        { folder.getChildFile ("taken"), "taken.krrp", "A folder of that name is in the way." },
    };

    for (const auto& c : cases)
    {
        told.clear();
        answer = c.chosen;
        send (juce::Identifier ("Save hidden preset"));

        ASSERT_EQ (told.size(), 1u) << c.why;
        EXPECT_EQ (told[0].first, "Preset not saved");
        const auto target = c.written != nullptr ? folder.getChildFile (c.written) : c.chosen.withFileExtension (".krrp");
        // Each message starts with the full quoted path of the intended .krrp file, then gives the
        // reason.
        EXPECT_TRUE (told[0].second.startsWith ("\"" + target.getFullPathName() + "\" could not be written. ")) << told[0].second;
        EXPECT_TRUE (told[0].second.contains (c.why)) << told[0].second;
    }

    // The file standing where a folder was expected is left as it was.
    EXPECT_EQ (plainFile.loadFileAsString(), "plain");
    // The recursive count of 2 is plainFile and the empty taken.krrp folder; any partial or
    // temporary file would raise it.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*").size(), 2) << "something was written";
}

// The longest name the file system takes saves (the temporary file's name is longer).
TEST_F (PresetFiles, TheLongestNameSaves)
{
    std::vector<juce::String> messages;
    PluginInstanceTestAccess::showPresetProblem (plugin) = [&] (const juce::String&, const juce::String& m) { messages.push_back (m); };

    // 250 characters plus .krrp is 255; the .txt is replaced, so the saved name has that length.
    answer = folder.getChildFile (juce::String::repeatedString ("n", 250) + ".txt");
    send (juce::Identifier ("Save hidden preset"));

    EXPECT_TRUE (messages.empty()) << messages[0];
    juce::MemoryBlock content;
    EXPECT_TRUE (answer.withFileExtension (".krrp").loadFileAsData (content));
    EXPECT_EQ (content, chunk());
}

TEST_F (PresetFiles, CancelledDialogsDoNothing)
{
    const auto before = chunk();
    // The empty File makes the chooser return without calling back, for both commands.
    answer = juce::File();
    send (juce::Identifier ("Save hidden preset"));
    send (juce::Identifier ("Load hidden preset"));

    // Both dialogs were still opened.
    EXPECT_EQ (asked.size(), 2u);
    EXPECT_EQ (chunk(), before);
    EXPECT_TRUE (folder.findChildFiles (juce::File::findFiles, false, "*").isEmpty());
}

TEST_F (PresetFiles, ResetStoresDefaultsInTheCurrentSnapshotAndSelectsSnapshotZero)
{
    edit (3, 0.9f);   // snapshot 0 holds 0.9 for ATTACK
    // Switches to snapshot 5; the pump runs its recall before the next edit.
    registry.setParamValue (nullptr, 18, 5.0f / 31.0f);
    krtest::pumpPending();
    // Snapshot 5 now holds 0.4 for parameter 3, which the reset must overwrite.
    edit (3, 0.4f);

    send (Ids::krOlvex::resetPreset);

    // Only the first 18 parameters are stored per snapshot; slot 18 is the snapshot number.
    for (int i = 0; i < 18; ++i)
        EXPECT_EQ (snapshot (5)[(size_t) i], ParamData::paramDefault[i]) << i;

    EXPECT_EQ (registry.preset.currentSnapshot, 0);
    EXPECT_EQ (registry.getParamValue (3), 0.9f);   // snapshot 0 was recalled on the next message
}

TEST_F (PresetFiles, ResetOnSnapshotZeroLeavesTheDefaultsLive)
{
    // Snapshot 0 is current, so the reset writes the defaults into it and there is no snapshot to
    // switch to.
    edit (1, 0.8f);
    RecordingListener heard (registry);
    send (Ids::krOlvex::resetPreset);

    for (int i = 0; i < 19; ++i)
        EXPECT_EQ (registry.getParamValue (i), ParamData::paramDefault[i]) << i;

    // Parameter 1 is set once, back to its default; a recall after the reset would add a second
    // set.
    EXPECT_EQ (heard.countSets (1), 1) << "no recall follows";
    EXPECT_FALSE (registry.isRecallPending());
}

TEST_F (PresetFiles, CommandsWithoutALinkOrATakerChangeNothing)
{
    const auto before = chunk();
    // Without a hardware link these two change no state, an unknown id is ignored, and none of
    // them opens the file chooser.
    send (Ids::krOlvex::revertHardwareSettings);
    send (Ids::krOlvex::showDeviceSelector);
    send (juce::Identifier ("no such command"));
    EXPECT_EQ (chunk(), before);
    EXPECT_TRUE (asked.empty());
}
