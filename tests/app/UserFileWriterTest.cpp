// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/UserFileWriter.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Checks that UserFileWriter either replaces a file completely or leaves the old one as it was.
// Each test works in its own temporary folder, made in SetUp and deleted in TearDown, and counts
// the folder's entries to detect leftovers. The members are initialised in order, each path from
// the one before.
struct UserFileWriterTest : ::testing::Test
{
    juce::TemporaryFile folderName;
    juce::File folder = folderName.getFile();
    juce::File target = folder.getChildFile("Pool.db");

    void SetUp() override { ASSERT_TRUE(folder.createDirectory()); }
    void TearDown() override
    {
        // The fault hook outlives a test, so it is cleared here even when an assertion ended the
        // test early.
        UserFileWriter::setFaultForTesting(nullptr);
        // Write permission must return before the delete, because entries cannot be removed from a
        // folder with mode 0555.
        chmod(folder.getFullPathName().toRawUTF8(), 0755);
        folder.deleteRecursively();
    }
    int filesInFolder() const
    {
        // Hidden files are counted too, as no flag excludes them.
        return folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*");
    }
};
} // namespace

TEST_F(UserFileWriterTest, ReplacesTheWholeFileEveryTime)
{
    ASSERT_TRUE(UserFileWriter::writeText(target, "a long first version"));
    ASSERT_TRUE(UserFileWriter::writeText(target, "short"));
    EXPECT_EQ(target.loadFileAsString(), "short"); // never appended, never left longer
    EXPECT_EQ(filesInFolder(), 1);
}

TEST_F(UserFileWriterTest, FailedWritesLeaveTheOldFileAndNoLeftovers)
{
    ASSERT_TRUE(UserFileWriter::writeText(target, "kept"));

    // A disk that fills after 3 bytes.
    UserFileWriter::setFaultForTesting([](const juce::File&) { return (juce::int64)3; });
    juce::String error;
    // The new text has 15 bytes, so the write breaks off after the first 3.
    EXPECT_FALSE(UserFileWriter::writeText(target, "the new version", &error));
    EXPECT_TRUE(error.isNotEmpty());
    EXPECT_EQ(target.loadFileAsString(), "kept");
    EXPECT_EQ(filesInFolder(), 1);
    UserFileWriter::setFaultForTesting(nullptr);

    // A folder that cannot be written (root ignores the mode, so only where it applies).
    chmod(folder.getFullPathName().toRawUTF8(), 0555);
    if (geteuid() != 0)
    {
        EXPECT_FALSE(UserFileWriter::writeText(target, "the new version"));
        EXPECT_EQ(target.loadFileAsString(), "kept");
    }
}

TEST_F(UserFileWriterTest, CreatesTheFolderAndWritesEmptyData)
{
    const auto nested = folder.getChildFile("a/b/c.kptc");
    // Neither a nor b exists yet. A null pointer is accepted with length 0 and gives an empty
    // file.
    EXPECT_TRUE(UserFileWriter::write(nested, nullptr, 0));
    EXPECT_TRUE(nested.existsAsFile());
    EXPECT_EQ(nested.getSize(), 0);
    EXPECT_FALSE(UserFileWriter::writeText(folder, "x")) << "a folder is never replaced";
}
