/*
 * Tests for kr::replaceFileAtomically, kr::readWholeFile and kr::temporaryFileFor, each run
 * against a fresh folder that the fixture creates before the test and deletes afterwards. The
 * write tests check three things: the returned std::error_code (empty on success), the content
 * left in place, and that no temporary file remains in the folder. The read tests check whether a
 * value comes back and which kr::ReadRefusal is reported through the optional out-pointer. POSIX
 * calls build the odd cases: a pipe, a socket, a read-only folder and a file size limit.
 */
#include <gtest/gtest.h>
#include <kr_core/kr_core.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
struct Files : ::testing::Test
{
    // Only the unique path is used here; SetUp makes a folder at it.
    juce::TemporaryFile folderName;
    // Initialised from folderName, which works only because folderName is declared first.
    juce::File folder = folderName.getFile();

    void SetUp() override { ASSERT_TRUE (folder.createDirectory()); }
    // Removes whatever a test left, including files from a failed assertion.
    void TearDown() override { folder.deleteRecursively(); }
};
}

TEST_F (Files, ReplacesAFileWholeAndLeavesNoTemporaryBehind)
{
    const auto target = folder.getChildFile ("mix.krrp");
    // The old content is longer than the new, so a write in place that left a tail behind would
    // show in the read below.
    ASSERT_TRUE (target.replaceWithText ("old content that is longer than the new"));

    const char data[] = "new";
    // An empty error_code is false, so this asserts success.
    ASSERT_FALSE (kr::replaceFileAtomically (target, data, 3));

    auto read = kr::readWholeFile (target, 1000);
    ASSERT_TRUE (read.has_value());
    EXPECT_EQ (read->toString(), "new");
    // Exactly one entry: the target, with no temporary beside it.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 1);
}

// Failures that no user can pass, root included (the permission case only where it applies):
// each is told by its error, and leaves what was there as it was and no temporary file behind.
TEST_F (Files, AFailedWriteSaysWhyAndLeavesEverythingAsItWas)
{
    const auto plainFile = folder.getChildFile ("plain");
    ASSERT_TRUE (plainFile.replaceWithText ("plain"));
    const auto aFolder = folder.getChildFile ("taken.krrp");
    ASSERT_TRUE (aFolder.createDirectory());
    const auto keep = folder.getChildFile ("keep.krrp");
    ASSERT_TRUE (keep.replaceWithText ("keep"));
    const auto locked = folder.getChildFile ("locked");
    ASSERT_TRUE (locked.createDirectory());
    ASSERT_TRUE (locked.setReadOnly (true));
    // Root passes access() despite the read-only bit, so then this is false and the permission
    // case is left out.
    const bool permissionsHold = ::access (locked.getFullPathName().toRawUTF8(), W_OK) != 0;

    struct Case
    {
        const char* what;
        juce::File target;
        std::errc error;
        bool fileSizeLimit = false;   // writes of more than a byte fail, even for root
    };

    std::vector<Case> cases {
        { "missing folder", folder.getChildFile ("missing/sub.krrp"), std::errc::no_such_file_or_directory },
        { "path through a file", plainFile.getChildFile ("sub.krrp"), std::errc::not_a_directory },
        { "name too long", folder.getChildFile (juce::String::repeatedString ("n", 251) + ".krrp"), std::errc::filename_too_long },
        { "a folder in the way", aFolder, std::errc::is_a_directory },
        { "the folder itself", folder, std::errc::is_a_directory },
        { "file size limit", keep, std::errc::file_too_large, true },
    };

    if (permissionsHold)
        cases.push_back ({ "no permission", locked.getChildFile ("x.krrp"), std::errc::permission_denied });

    const std::string data (100, 'x');

    for (const auto& c : cases)
    {
        std::error_code error;

        if (c.fileSizeLimit)
        {
            // The limit ends the write with an error, where its signal would end the process.
            rlimit before {};
            ASSERT_EQ (::getrlimit (RLIMIT_FSIZE, &before), 0);
            rlimit small = before;
            // Only the soft limit drops, to one byte, so the 100-byte write exceeds it.
            small.rlim_cur = 1;
            auto* previousHandler = std::signal (SIGXFSZ, SIG_IGN);
            ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &small), 0);
            error = kr::replaceFileAtomically (c.target, data.data(), data.size());
            ::setrlimit (RLIMIT_FSIZE, &before);
            std::signal (SIGXFSZ, previousHandler);
        }
        else
        {
            error = kr::replaceFileAtomically (c.target, data.data(), data.size());
        }

        // make_error_code gives the generic category, so the expected code compares equal only if
        // the returned code's category and value match.
        EXPECT_EQ (error, std::make_error_code (c.error)) << c.what << ": " << error.message();
    }

    locked.setReadOnly (false);
    EXPECT_EQ (keep.loadFileAsString(), "keep");
    EXPECT_EQ (plainFile.loadFileAsString(), "plain");
    EXPECT_TRUE (aFolder.isDirectory());
    // The four are plain, taken.krrp, keep.krrp and locked; the search goes into subfolders
    // without following links.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no).size(), 4)
        << "a temporary file was left";
}

// A name the file system takes saves, however long: the temporary file's longer name is
// shortened to fit, in the target's folder, and no UTF-8 character is cut.
TEST_F (Files, ANameThatFitsSavesWhateverItsLength)
{
    // The file system's longest name in bytes, for the folder that holds the targets.
    const auto nameMax = (size_t) ::pathconf (folder.getFullPathName().toRawUTF8(), _PC_NAME_MAX);
    ASSERT_GE (nameMax, 255u);

    const juce::String umlaut (juce::CharPointer_UTF8 ("\xc3\xbc"));   // two bytes in UTF-8

    const struct
    {
        juce::String name;
        size_t bytes;
    } cases[] = {
        { juce::String::repeatedString ("a", 228) + ".krrp", 233 },
        { juce::String::repeatedString ("b", 250) + ".krrp", 255 },
        { "c" + juce::String::repeatedString (umlaut, 124) + ".krrp", 254 },
    };

    for (const auto& c : cases)
    {
        ASSERT_EQ ((size_t) c.name.getNumBytesAsUTF8(), c.bytes);
        const auto target = folder.getChildFile (c.name);
        const char data[] = "long";
        const auto error = kr::replaceFileAtomically (target, data, 4);
        EXPECT_FALSE (error) << c.bytes << " bytes: " << error.message();
        EXPECT_EQ (target.loadFileAsString(), "long");

        const auto temp = kr::temporaryFileFor (target, 0xfedcba9876543210ull, nameMax);
        EXPECT_EQ (temp.getParentDirectory(), folder);
        EXPECT_LE ((size_t) temp.getFileName().getNumBytesAsUTF8(), nameMax);
        // substring counts characters: for the umlaut name, the first 100 are 'c' and 99 two-byte
        // characters, 199 bytes.
        EXPECT_TRUE (temp.getFileName().startsWith ("." + c.name.substring (0, 100)));
        EXPECT_TRUE (temp.getFileName().endsWith ("_tempfedcba9876543210"));
        // Fails if the shortening split a two-byte character.
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (temp.getFileName().toRawUTF8(), 1000));
        EXPECT_TRUE (target.deleteFile());
    }

    // A short name is kept whole.
    EXPECT_EQ (kr::temporaryFileFor (folder.getChildFile ("mix.krrp"), 0xab, nameMax).getFileName(), ".mix.krrp_tempab");
    // temporaryFileFor only computes a name and creates nothing, and each target was deleted, so
    // the folder ends empty.
    EXPECT_TRUE (folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*").isEmpty());
}

TEST_F (Files, ReadsOnlyWholeRegularFilesWithinTheLimit)
{
    const auto file = folder.getChildFile ("a.krrp");
    ASSERT_TRUE (file.replaceWithText ("0123456789"));

    // The limit is inclusive: a 10-byte file is read at a limit of 10 and refused at 9.
    EXPECT_EQ (kr::readWholeFile (file, 10)->getSize(), 10u);
    EXPECT_FALSE (kr::readWholeFile (file, 9).has_value());
    EXPECT_FALSE (kr::readWholeFile (folder, 1000).has_value());
    EXPECT_FALSE (kr::readWholeFile (folder.getChildFile ("none.krrp"), 1000).has_value());

    const auto empty = folder.getChildFile ("empty.krrp");
    ASSERT_TRUE (empty.create());
    // An empty file gives a present block of size 0, not an empty optional.
    EXPECT_EQ (kr::readWholeFile (empty, 10)->getSize(), 0u);
}

TEST_F (Files, RefusesPipesDevicesSocketsAndFoldersWithoutWaiting)
{
    // A pipe with no writer: opening it for reading in the ordinary way would wait for one.
    const auto pipe = folder.getChildFile ("pipe.krrp");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    const auto socketFile = folder.getChildFile ("s.krrp");
    const int sock = ::socket (AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE (sock, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // sun_path is a fixed array; a longer path would be cut by copyToUTF8 and bind would name
    // another file.
    ASSERT_LT (socketFile.getFullPathName().getNumBytesAsUTF8(), sizeof (address.sun_path));
    socketFile.getFullPathName().copyToUTF8 (address.sun_path, sizeof (address.sun_path));
    // bind creates the socket file at that path.
    ASSERT_EQ (::bind (sock, reinterpret_cast<sockaddr*> (&address), sizeof (address)), 0);

    const struct
    {
        juce::File file;
        kr::ReadRefusal why;
    } cases[] = {
        { pipe, kr::ReadRefusal::notRegular },
        { socketFile, kr::ReadRefusal::notRegular },
        { juce::File ("/dev/zero"), kr::ReadRefusal::notRegular },   // endless, yet of size 0
        { juce::File ("/dev/null"), kr::ReadRefusal::notRegular },
        { folder, kr::ReadRefusal::notRegular },
        { folder.getChildFile ("none.krrp"), kr::ReadRefusal::missing },
    };

    for (const auto& c : cases)
    {
        // Starts as a value that no case expects, so a call that leaves it unset fails the check.
        auto why = kr::ReadRefusal::unreadable;
        EXPECT_FALSE (kr::readWholeFile (c.file, 1000, &why).has_value()) << c.file.getFullPathName();
        EXPECT_EQ (why, c.why) << c.file.getFullPathName();
    }

    ::close (sock);
}

TEST_F (Files, TellsWhyALargeFileIsRefused)
{
    const auto file = folder.getChildFile ("big.krrp");
    ASSERT_TRUE (file.replaceWithText ("0123456789"));

    // Starts as missing, so the check passes only if the call sets tooLarge.
    auto why = kr::ReadRefusal::missing;
    EXPECT_FALSE (kr::readWholeFile (file, 9, &why).has_value());
    EXPECT_EQ (why, kr::ReadRefusal::tooLarge);
}
