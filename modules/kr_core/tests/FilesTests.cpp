#include <gtest/gtest.h>
#include <kr_core/kr_core.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
struct Files : ::testing::Test
{
    juce::TemporaryFile folderName;
    juce::File folder = folderName.getFile();

    void SetUp() override { ASSERT_TRUE (folder.createDirectory()); }
    void TearDown() override { folder.deleteRecursively(); }
};
}

TEST_F (Files, ReplacesAFileWholeAndLeavesNoTemporaryBehind)
{
    const auto target = folder.getChildFile ("mix.krrp");
    ASSERT_TRUE (target.replaceWithText ("old content that is longer than the new"));

    const char data[] = "new";
    ASSERT_TRUE (kr::replaceFileAtomically (target, data, 3));

    auto read = kr::readWholeFile (target, 1000);
    ASSERT_TRUE (read.has_value());
    EXPECT_EQ (read->toString(), "new");
    EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 1);
}

TEST_F (Files, NoTargetNoWrite)
{
    const char data[] = "x";
    EXPECT_FALSE (kr::replaceFileAtomically (folder.getChildFile ("missing/sub.krrp"), data, 1));
    EXPECT_FALSE (kr::replaceFileAtomically (folder, data, 1));   // a folder is no target
    EXPECT_TRUE (folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*").isEmpty());
}

TEST_F (Files, AFailedWriteLeavesTheTargetAlone)
{
    const char data[] = "x";
    const auto target = folder.getChildFile ("keep.krrp");
    ASSERT_TRUE (target.replaceWithText ("keep"));
    ASSERT_TRUE (folder.setReadOnly (true));

    if (::access (folder.getFullPathName().toRawUTF8(), W_OK) == 0)
    {
        folder.setReadOnly (false);
        GTEST_SKIP() << "running as a user who may write anywhere";
    }

    EXPECT_FALSE (kr::replaceFileAtomically (target, data, 1));
    folder.setReadOnly (false);
    EXPECT_EQ (target.loadFileAsString(), "keep");
    EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 1);
}

TEST_F (Files, ReadsOnlyWholeRegularFilesWithinTheLimit)
{
    const auto file = folder.getChildFile ("a.krrp");
    ASSERT_TRUE (file.replaceWithText ("0123456789"));

    EXPECT_EQ (kr::readWholeFile (file, 10)->getSize(), 10u);
    EXPECT_FALSE (kr::readWholeFile (file, 9).has_value());
    EXPECT_FALSE (kr::readWholeFile (folder, 1000).has_value());
    EXPECT_FALSE (kr::readWholeFile (folder.getChildFile ("none.krrp"), 1000).has_value());

    const auto empty = folder.getChildFile ("empty.krrp");
    ASSERT_TRUE (empty.create());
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
    ASSERT_LT (socketFile.getFullPathName().getNumBytesAsUTF8(), sizeof (address.sun_path));
    socketFile.getFullPathName().copyToUTF8 (address.sun_path, sizeof (address.sun_path));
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

    auto why = kr::ReadRefusal::missing;
    EXPECT_FALSE (kr::readWholeFile (file, 9, &why).has_value());
    EXPECT_EQ (why, kr::ReadRefusal::tooLarge);
}
