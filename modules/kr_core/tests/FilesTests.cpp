#include <gtest/gtest.h>
#include <kr_core/kr_core.h>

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
