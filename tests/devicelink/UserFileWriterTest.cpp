// SPDX-License-Identifier: GPL-3.0-or-later
#include "devicelink/UserFileWriter.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Exercises UserFileWriter on a real folder that is created and removed around each test. Most
// tests make a write fail or come out short through the writer's two static test hooks, then check
// the return value, the content of the target and the number of entries in the folder, because a
// leftover temporary file shows up as one entry too many. The hooks outlive a test body, so
// TearDown clears them whichever way the test ended. Later tests feed streams whose announced
// length differs from their data, and plant temporary files to see which ones a cleanup takes.
struct UserFileWriterTest : ::testing::Test
{
    // Reserves a unique name only; SetUp makes a directory of it. The three members must stay in
    // this order, since each is initialised from the one before.
    juce::TemporaryFile folderName;
    juce::File folder = folderName.getFile();
    juce::File target = folder.getChildFile("Pool.db");

    void SetUp() override { ASSERT_TRUE(folder.createDirectory()); }
    void TearDown() override
    {
        UserFileWriter::setFaultForTesting(nullptr);
        UserFileWriter::setShortWriteForTesting(nullptr);
        // A test leaves the folder at mode 0555, in which its entries could not be deleted, so the
        // write permission comes back before the removal.
        chmod(folder.getFullPathName().toRawUTF8(), 0755);
        folder.deleteRecursively();
    }
    int filesInFolder() const
    {
        // Counts direct children only, hidden ones included, so a temporary file whose name starts
        // with a dot is counted too.
        return folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*");
    }
};
} // namespace

TEST_F(UserFileWriterTest, ReplacesTheWholeFileEveryTime)
{
    ASSERT_TRUE(UserFileWriter::writeText(target, "a long first version"));
    // Shorter than the first text on purpose: writing over the old bytes without truncating would
    // leave "shortg first version".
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
    EXPECT_FALSE(UserFileWriter::writeText(target, "the new version", &error));
    EXPECT_TRUE(error.isNotEmpty());
    EXPECT_EQ(target.loadFileAsString(), "kept");
    EXPECT_EQ(filesInFolder(), 1);
    // Cleared here so that a failure below can come only from the folder's mode.
    UserFileWriter::setFaultForTesting(nullptr);

    // A folder that cannot be written (root ignores the mode, so only where it applies).
    chmod(folder.getFullPathName().toRawUTF8(), 0555);
    if (geteuid() != 0)
    {
        EXPECT_FALSE(UserFileWriter::writeText(target, "the new version"));
        EXPECT_EQ(target.loadFileAsString(), "kept");
    }
}

// Every way in is checked by the size of what landed, not only by what the writes said:
// a file that comes out shorter than its data never replaces the old one.
TEST_F(UserFileWriterTest, FileThatComesOutShortIsRefusedAndTheOldOneKept)
{
    const juce::File source = folder.getChildFile("source.bin");
    const std::string data = "the whole of the new version";
    ASSERT_TRUE(source.replaceWithData(data.data(), data.size()));
    // Each route runs twice per round, once with the short write and once without. The lambdas
    // hold references to the locals above, which outlive them.
    const std::vector<std::pair<const char*, std::function<bool(juce::String&)>>> routes{
        {"write", [&](juce::String& error)
         { return UserFileWriter::write(target, data.data(), data.size(), &error); }},
        {"copyFile", [&](juce::String& error) { return UserFileWriter::copyFile(source, target, &error); }},
        {"writeFromStream",
         [&](juce::String& error)
         {
             // Built inside the lambda so that each call reads from the start; the stream refers
             // to the bytes without copying them.
             juce::MemoryInputStream in(data.data(), data.size(), false);
             return UserFileWriter::writeFromStream(target, in, 1 << 20, &error);
         }},
    };
    for (const auto& [name, route] : routes)
    {
        SCOPED_TRACE(name);
        // Resets the target, which the previous round left holding the new version. It has to come
        // before the hook is set, or this write would be cut as well.
        ASSERT_TRUE(UserFileWriter::writeText(target, "kept"));
        // Only 5 of the 28 bytes land.
        UserFileWriter::setShortWriteForTesting([](const juce::File&) { return (juce::int64)5; });
        juce::String error;
        EXPECT_FALSE(route(error));
        EXPECT_TRUE(error.isNotEmpty());
        EXPECT_EQ(target.loadFileAsString(), "kept");
        EXPECT_EQ(filesInFolder(), 2); // the target and the source, no temporary left

        // The same route must now succeed, which shows that the refusal came from the short file
        // and not from the route itself.
        UserFileWriter::setShortWriteForTesting(nullptr);
        EXPECT_TRUE(route(error)) << error;
        EXPECT_EQ(target.loadFileAsString(), juce::String(data));
    }
}

TEST_F(UserFileWriterTest, CreatesTheFolderAndWritesEmptyData)
{
    const auto nested = folder.getChildFile("a/b/c.kptc");
    // A null pointer is valid input when the size is 0, and the missing folders "a" and "a/b" are
    // made on the way.
    EXPECT_TRUE(UserFileWriter::write(nested, nullptr, 0));
    EXPECT_TRUE(nested.existsAsFile());
    EXPECT_EQ(nested.getSize(), 0);
    EXPECT_FALSE(UserFileWriter::writeText(folder, "x")) << "a folder is never replaced";
}

namespace
{
/** A stream that announces more than it gives, as a cut archive entry or download does. */
struct CutStream : juce::MemoryInputStream
{
    // The block is not copied, so it must outlive the stream.
    CutStream(const juce::MemoryBlock& data, juce::int64 announced)
        : juce::MemoryInputStream(data, false), announcedLength(announced)
    {
    }
    // Only the announced length is changed; reads still end where the block does.
    juce::int64 getTotalLength() override { return announcedLength; }
    juce::int64 announcedLength;
};
} // namespace

TEST_F(UserFileWriterTest, CopiesAndStreamsOnlyWholeFiles)
{
    const auto source = folder.getChildFile("source.wav");
    juce::MemoryBlock bytes;
    for (int i = 0; i < 200000; ++i)
        bytes.append(&i, 1);
    ASSERT_TRUE(UserFileWriter::write(source, bytes));
    const auto copy = folder.getChildFile("copy.wav");

    ASSERT_TRUE(UserFileWriter::copyFile(source, copy));
    EXPECT_TRUE(copy.hasIdenticalContentTo(source));

    // A disk that fills part way: no copy, no leftovers, and the reason.
    const auto second = folder.getChildFile("second.wav");
    // 70000 of the 200000 bytes fit, so the copy fails after a good part of it has been written.
    UserFileWriter::setFaultForTesting([](const juce::File&) { return (juce::int64)70000; });
    juce::String error;
    EXPECT_FALSE(UserFileWriter::copyFile(source, second, &error));
    EXPECT_TRUE(error.isNotEmpty());
    UserFileWriter::setFaultForTesting(nullptr);
    EXPECT_FALSE(second.exists());
    EXPECT_FALSE(UserFileWriter::copyFile(folder.getChildFile("gone.wav"), second));
    // Just the source and the first copy remain.
    EXPECT_EQ(filesInFolder(), 2);

    struct Case
    {
        const char* what;
        juce::int64 announced, maxBytes;
        bool ok, tooLong;
    };
    // The limit is inclusive: 200000 bytes pass a limit of 200000 and fail one of 199999, which
    // alone sets tooLong. The cut stream announces 250000 and gives 200000, so it is refused
    // although it is under its limit of 300000. A length of -1 means unknown, so there is no
    // announced size to hold the data against.
    for (const auto& c :
         {Case{"whole", 200000, 200000, true, false}, Case{"length unknown", -1, 300000, true, false},
          Case{"cut short", 250000, 300000, false, false},
          Case{"over the limit", 200000, 199999, false, true}})
    {
        CutStream in(bytes, c.announced);
        bool tooLong = false;
        // Starts at a value no write can produce, so a success that fails to report its count is
        // noticed.
        juce::int64 written = -1;
        const auto streamed = folder.getChildFile("streamed.bin");
        EXPECT_EQ(UserFileWriter::writeFromStream(streamed, in, c.maxBytes, nullptr, &tooLong, &written),
                  c.ok)
            << c.what;
        EXPECT_EQ(tooLong, c.tooLong) << c.what;
        EXPECT_EQ(streamed.existsAsFile(), c.ok) << c.what;
        if (c.ok)
            EXPECT_EQ(written, 200000) << c.what;
        // Removes the file of a successful case, so that the count below is 2 in every case and
        // the next case starts without a target.
        streamed.deleteFile();
        EXPECT_EQ(filesInFolder(), 2) << c.what << ": no partial file is left";
    }
}

// What a kill during a write leaves is the writer's own temporary file of a file the program
// writes there; only those go, not a user's hidden file of a like name.
TEST_F(UserFileWriterTest, StaleTemporariesAreRemovedAndNothingElse)
{
    const juce::StringArray stale{".Pool.db.part.tmp", ".Pool.db.part2.tmp", ".Hall-1.wav.part.tmp"};
    // Each name misses a part of the pattern: no leading dot, no ".part", letters after "part"
    // instead of digits, a place in a subfolder, or an inner name that the list does not cover.
    // For example, ".Hall.wav.bak.part.tmp" stands for "Hall.wav.bak", which "*.wav" does not
    // match.
    const juce::StringArray kept{"Pool.db",
                                 ".hidden",
                                 "notes.part.tmp",
                                 ".Pool.db.tmp",
                                 "sub/.x.part.tmp",
                                 ".notes.part.tmp",
                                 ".backup of my settings.part1.tmp",
                                 ".Pool.db.partial.tmp",
                                 ".Hall.wav.bak.part.tmp"};
    ASSERT_TRUE(folder.getChildFile("sub").createDirectory());
    for (const auto& name : stale)
        ASSERT_TRUE(folder.getChildFile(name).replaceWithText("half"));
    for (const auto& name : kept)
        ASSERT_TRUE(folder.getChildFile(name).replaceWithText("mine"));
    // The names given are those of the finished files, with wildcards allowed, and the result is
    // the number of files removed, 3 here.
    EXPECT_EQ(UserFileWriter::removeStaleTemporaries(folder, {"Pool.db", "*.wav"}), stale.size());
    for (const auto& name : stale)
        EXPECT_FALSE(folder.getChildFile(name).exists()) << name;
    for (const auto& name : kept)
        EXPECT_TRUE(folder.getChildFile(name).existsAsFile()) << name;
}
