// SPDX-License-Identifier: GPL-3.0-or-later
#include "online/ListCache.h"
#include "OnlineTestFiles.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{
// Checks a file cache of named text and binary entries against what it leaves on disk. The fixture
// empties the cache folder around each test; the tests store entries through the cache's own
// functions, then look at them through its loaders and through readBytes, which bypasses those.
// They cover the stored format, lookups that find nothing, a write that fails midway and names
// pointing outside the folder. All of them share one folder, and one counts the files in the home
// folder, so they must not run side by side in the same home.
class ListCache : public ::testing::Test
{
protected:
    // Files left by an aborted run would upset the test that expects exactly one file in the
    // folder.
    void SetUp() override { testCacheFolder().deleteRecursively(); }
    void TearDown() override { testCacheFolder().deleteRecursively(); }

    /** Every file below the home folder, so a test sees anything written outside the cache. */
    static juce::Array<juce::File> allFilesInHome()
    {
        return juce::File::getSpecialLocation(juce::File::userHomeDirectory)
            .findChildFiles(juce::File::findFiles | juce::File::ignoreHiddenFiles, true);
    }
};
} // namespace

TEST_F(ListCache, TextIsStoredWithTerminatingZeroAndReadBack)
{
    saveCachedText("AppVersion.lst", "abc");
    // The explicit length 4 keeps the zero in the expected string; built from the literal alone it
    // would end after "abc".
    EXPECT_EQ(readBytes(testCacheFolder().getChildFile("AppVersion.lst")), std::string("abc\0", 4));
    EXPECT_EQ(loadCachedText("AppVersion.lst"), "abc");
    EXPECT_TRUE(cachedFileExists("AppVersion.lst"));

    saveCachedText("news/QV3Newsnav_j.txt", juce::String::fromUTF8(u8"\u30cb\u30e5\u30fc\u30b9"));
    EXPECT_TRUE(testCacheFolder().getChildFile("news").isDirectory());
    EXPECT_EQ(loadCachedText("news/QV3Newsnav_j.txt"), juce::String::fromUTF8(u8"\u30cb\u30e5\u30fc\u30b9"));

    // Empty text still makes an entry of one byte, the zero, whereas an empty block (see the next
    // test) writes nothing.
    saveCachedText("Empty.lst", "");
    EXPECT_EQ(readBytes(testCacheFolder().getChildFile("Empty.lst")), std::string("\0", 1));
}

TEST_F(ListCache, MissingEntriesAndEmptyBlocksChangeNothing)
{
    // Filled beforehand, so that a failed load that cleared or resized the block would show.
    juce::MemoryBlock block("keep", 4);
    EXPECT_FALSE(loadCachedFile("missing.bin", block));
    EXPECT_EQ(block, juce::MemoryBlock("keep", 4));
    EXPECT_EQ(loadCachedText("missing.bin"), "");
    EXPECT_FALSE(cachedFileExists("missing.bin"));

    saveCachedFile("pic.jpg", juce::MemoryBlock("\xff\xd8", 2));
    saveCachedFile("pic.jpg", juce::MemoryBlock());
    EXPECT_EQ(readBytes(testCacheFolder().getChildFile("pic.jpg")), "\xff\xd8");

    // A folder bearing an entry's name does not count as an entry.
    testCacheFolder().getChildFile("folder.lst").createDirectory();
    EXPECT_FALSE(cachedFileExists("folder.lst"));
    EXPECT_EQ(loadCachedText("folder.lst"), "");
}

TEST_F(ListCache, FailedWriteKeepsTheOldEntryAndLeavesNoTemporaryFile)
{
    saveCachedText("ModelVersion7_2.lst", "old");
    // The writer throws after part of its text is out: the exception must reach the caller, and
    // the old four bytes must stay.
    EXPECT_THROW(writeCachedFile("ModelVersion7_2.lst", 0,
                                 [](juce::OutputStream& out)
                                 {
                                     out.writeText("half of the new", false, false, nullptr);
                                     throw std::runtime_error("writer failed");
                                 }),
                 std::runtime_error);
    EXPECT_EQ(readBytes(testCacheFolder().getChildFile("ModelVersion7_2.lst")), std::string("old\0", 4));

    // writeCachedFile stores just what the writer puts out, so the entry is three bytes, without
    // the zero that saveCachedText adds.
    EXPECT_TRUE(writeCachedFile("ModelVersion7_2.lst", 0,
                                [](juce::OutputStream& out)
                                { out.writeText("new", false, false, nullptr); }));
    EXPECT_EQ(readBytes(testCacheFolder().getChildFile("ModelVersion7_2.lst")), "new");
    // Lists folders and hidden files too, so a temporary file shows whatever its name.
    const auto leftovers = testCacheFolder().findChildFiles(juce::File::findFilesAndDirectories, true, "*");
    ASSERT_EQ(leftovers.size(), 1);
    EXPECT_EQ(leftovers[0].getFileName(), "ModelVersion7_2.lst");

    // An empty folder in the entry's place gives way to the file.
    testCacheFolder().getChildFile("was-a-folder.lst").createDirectory();
    saveCachedText("was-a-folder.lst", "x");
    EXPECT_TRUE(testCacheFolder().getChildFile("was-a-folder.lst").existsAsFile());
}

TEST_F(ListCache, NamesThatWouldLeaveTheCacheFolderNameNoEntry)
{
    const auto before = allFilesInHome().size();
    // "news/../../escape.txt" starts inside the cache but climbs above it. "a//b", "news/" and
    // "./x" would stay inside, yet are refused for their empty or "." parts.
    const char* unsafe[] = {"",
                            ".",
                            "..",
                            "../escape.txt",
                            "news/../../escape.txt",
                            "/tmp/escape.txt",
                            "news\\..\\..\\escape.txt",
                            "a//b",
                            "news/",
                            "./x",
                            "\\escape.txt"};
    for (const char* name : unsafe)
    {
        EXPECT_EQ(getCacheEntryFile(name), juce::File()) << name;
        EXPECT_FALSE(writeCachedFile(name, 0, [](juce::OutputStream& out) { out.writeByte('x'); })) << name;
        saveCachedText(name, "x");
        EXPECT_FALSE(cachedFileExists(name)) << name;
    }
    // saveCachedText reports nothing, so a stray write shows only in this count; /tmp is outside
    // the home folder and is checked by itself.
    EXPECT_EQ(allFilesInHome().size(), before);
    EXPECT_FALSE(juce::File("/tmp/escape.txt").exists());

    // Names of the program's own lists may hold folders, both separators alike.
    EXPECT_EQ(getCacheEntryFile("news\\QV3Newsnav_e.txt"), getCacheEntryFile("news/QV3Newsnav_e.txt"));
    EXPECT_TRUE(getCacheEntryFile("news/QV3Newsnav_e.txt").isAChildOf(testCacheFolder()));
    EXPECT_TRUE(
        getCacheEntryFile("_Emulation_Backup_X", 1).getFullPathName().contains("HVB-8PatchBackup/cache/"));
}

TEST(CacheNames, PlainFileNamesOnly)
{
    // "..x" is plain: only the exact names "." and ".." are refused, not every name that starts
    // with dots.
    const std::pair<const char*, bool> cases[] = {
        {"pic.jpg", true}, {"MODEL.KSP", true}, {"..x", true},   {"", false},     {".", false},
        {"..", false},     {"a/b", false},      {"a\\b", false}, {"/etc", false}, {"x/", false},
    };
    for (const auto& [name, plain] : cases)
        EXPECT_EQ(isPlainCacheName(name), plain) << name;
}
