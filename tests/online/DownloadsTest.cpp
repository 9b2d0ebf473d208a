// SPDX-License-Identifier: GPL-3.0-or-later
#include "online/Downloads.h"
#include "DownloadTestSupport.h"
#include "OnlineTestFiles.h"
#include "devicelink/UserFileWriter.h"
#include "online/DownloadFailure.h"
#include "online/ServerNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <sys/file.h>
#include <unistd.h>

using namespace downloads;

namespace
{
// Fixture that gives a test its own work folder holding two folders: dest, which archives are
// unpacked into, and outside, which they must not reach. Since work starts with exactly these two
// children, a test can count them again after a call to see whether anything was left beside the
// destination.
class Downloads : public ServedFolder
{
protected:
    void SetUp() override
    {
        // The base class comes first: it starts the server and sets the connection's addresses,
        // which url() and failureOf rely on.
        ServedFolder::SetUp();
        work = juce::File::createTempFile("unpack");
        destination = work.getChildFile("dest");
        outside = work.getChildFile("outside");
        ASSERT_TRUE(destination.createDirectory());
        ASSERT_TRUE(outside.createDirectory());
    }

    void TearDown() override
    {
        // Cleared here as well as in the tests, because a failed ASSERT leaves a test early and
        // its fault would otherwise carry over into the next one.
        UserFileWriter::setFaultForTesting(nullptr);
        work.deleteRecursively();
        ServedFolder::TearDown();
    }

    /** The text the call failed with, or "" when it succeeded. */
    std::string failureOf(const std::string& address, const std::string& target, juce::int64 maxFileBytes = 0)
    {
        // Emptied before the call, so that after a success, or an exception of another type,
        // failureKind does not still show the kind of an earlier failure.
        failureKind.reset();
        try
        {
            // Assigned only when the call returns. After a failure result still holds the files of
            // the last success, so tests look at it after a successful call.
            result = downloadAndUnzip(connection, address, target, maxFileBytes);
            return {};
        }
        catch (const DownloadFailure& e)
        {
            // A failure must also stand in the connection's error list under the same text, so a
            // test that compares the returned text covers both.
            EXPECT_TRUE(hasError(connection, e.what())) << e.what();
            failureKind = e.getKind();
            return e.what();
        }
        catch (const std::runtime_error& e)
        {
            // The text is still returned, so the caller's comparison runs, but the test fails
            // whatever that comparison gives, and failureKind stays empty.
            ADD_FAILURE() << "not a DownloadFailure: " << e.what();
            return e.what();
        }
    }

    std::string dest() const { return destination.getFullPathName().toStdString(); }

    // destination and outside lie inside work, so deleting work in TearDown removes all three.
    juce::File work, destination, outside;
    juce::Array<juce::File> result;
    std::optional<DownloadFailure::Kind> failureKind; ///< of the last failureOf that failed
};

TEST_F(Downloads, OneEntryIsWrittenUnderTheDestinationsName)
{
    // The stored path and name differ from the target on purpose: for a single entry the file gets
    // the name the caller asked for, and whatever/inside.bin must appear nowhere.
    writeZip(root.getChildFile("one.zip"), {{"whatever/inside.bin", "module bytes"}});
    const auto target = destination.getChildFile("X_10203.kd2");
    ASSERT_EQ(failureOf(url("one.zip"), target.getFullPathName().toStdString()), "");
    ASSERT_EQ(result.size(), 1);
    EXPECT_EQ(result[0], target);
    EXPECT_EQ(target.loadFileAsString(), "module bytes");

    // A destination whose name begins with "." writes nothing.
    ASSERT_EQ(failureOf(url("one.zip"), destination.getChildFile(".hidden").getFullPathName().toStdString()),
              "");
    // Skipping a hidden destination is a success with an empty list, not a failure, so a caller
    // has to look at the list to know whether a file was written.
    EXPECT_TRUE(result.isEmpty());
    EXPECT_FALSE(destination.getChildFile(".hidden").exists());
}

// The connection's own call is the same download: the files it wrote, or its text.
TEST_F(Downloads, TheConnectionDownloadsThroughTheSameCall)
{
    writeZip(root.getChildFile("one.zip"), {{"inside.bin", "module bytes"}});
    const auto target = destination.getChildFile("M_10203.kd2");
    const auto files = connection.downloadAndUnzip(url("one.zip"), target.getFullPathName().toStdString());
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0], target);
    EXPECT_EQ(target.loadFileAsString(), "module bytes");

    // The server object stays, so url() still builds an allowed address; the call gets past the
    // address check and fails at connecting.
    server->stop();
    try
    {
        connection.downloadAndUnzip(url("one.zip"), dest());
        ADD_FAILURE() << "no exception";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "Unable to download - no connection");
    }
}

TEST_F(Downloads, SeveralEntriesLandBelowTheFolderWithAndWithoutSeparator)
{
    // Six entries, three files: sub/a.kd2 keeps its folder, p\q\c.kd2 keeps only the part after
    // the last backslash, and the name starting with a dot, the entry without bytes and the folder
    // entry yield no file.
    writeZip(root.getChildFile("many.zip"), {{"sub/a.kd2", "a"},
                                             {"b.kd2", "b"},
                                             {"p\\q\\c.kd2", "c"},
                                             {"folder/._x", "skipped"},
                                             {"empty.kd2", ""},
                                             {"dir/", ""}});
    // The destination may be given with or without a trailing slash. It is emptied between the
    // rounds so the second cannot pass on files of the first.
    for (const std::string suffix : {"", "/"})
    {
        destination.deleteRecursively();
        destination.createDirectory();
        ASSERT_EQ(failureOf(url("many.zip"), dest() + suffix), "");
        EXPECT_EQ(result.size(), 3);
        EXPECT_EQ(destination.getChildFile("sub/a.kd2").loadFileAsString(), "a");
        EXPECT_EQ(destination.getChildFile("b.kd2").loadFileAsString(), "b");
        EXPECT_EQ(destination.getChildFile("c.kd2").loadFileAsString(), "c");
        EXPECT_FALSE(destination.getChildFile("folder/._x").exists());
        EXPECT_FALSE(destination.getChildFile("empty.kd2").exists());
    }
}

TEST_F(Downloads, HostileEntryNamesFailTheArchiveAndWriteNothing)
{
    // A link inside the destination that points outside it.
    ASSERT_EQ(symlink(outside.getFullPathName().toRawUTF8(),
                      destination.getChildFile("lnk").getFullPathName().toRawUTF8()),
              0);
    // Different ways out of the destination: parent steps at the start or after a folder, an
    // absolute path, and the link made above, where the name itself looks harmless. For example
    // sub/../../outside/evil.kd2 goes into sub, back to dest, up to work and down into outside.
    const std::vector<std::string> hostile = {
        "../outside/evil.kd2", "../../evil.kd2", "sub/../../outside/evil.kd2",
        outside.getChildFile("abs.kd2").getFullPathName().toStdString(), "lnk/evil.kd2", "./lnk/evil.kd2",
        // taken for home folders by the framework
        "~", "~" + std::string(100, 'a'), "sub/~root/evil.kd2"};
    for (const auto& name : hostile)
    {
        // The good entry comes first, so an unpacker that checked names one at a time while
        // writing would already have put fine.kd2 in place when it met the bad one.
        writeZip(root.getChildFile("hostile.zip"), {{"fine.kd2", "fine"}, {name, "evil"}});
        EXPECT_EQ(failureOf(url("hostile.zip"), dest()),
                  "Unsafe entry name in " + url("hostile.zip") + ": " + name);
        EXPECT_EQ(outside.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0) << name;
        // The two are dest and outside themselves; a third would be an escaped file or a staging
        // folder left behind.
        EXPECT_EQ(work.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 2) << name;
        EXPECT_FALSE(destination.getChildFile("fine.kd2").exists()) << name;
    }
}

TEST_F(Downloads, FailuresCarryTheirTexts)
{
    writeZip(root.getChildFile("empty.zip"), {});
    writeZip(root.getChildFile("two.zip"), {{"a.kd2", "a"}, {"b.kd2", "b"}});
    const auto file = destination.getChildFile("file.kd2").getFullPathName().toStdString();

    // A file the server does not have and an archive without entries end in the same text, so the
    // text alone does not tell them apart.
    EXPECT_EQ(failureOf(url("missing.zip"), file),
              "Unknown format of " + url("missing.zip") + " - 0 zip file entries: 0");
    EXPECT_EQ(failureOf(url("empty.zip"), file),
              "Unknown format of " + url("empty.zip") + " - 0 zip file entries: 0");
    // file does not exist and is not a folder, so there is no single place for two entries to go.
    EXPECT_EQ(failureOf(url("two.zip"), file), "Multiple (2) entries in " + url("two.zip") +
                                                   ". But input path (" + file + ") isn't a directory!");

    // Plain http only where the user or a test pointed the program.
    const auto elsewhere = "http://localhost:" + std::to_string(server->getPort()) + "/download/two.zip";
    // Port and path are those of the served archive; only the host is written differently, and
    // that is enough for a refusal.
    EXPECT_EQ(failureOf(elsewhere, dest()), "Unable to download - address not allowed: " + elsewhere);

    // An error state stops the download before the server is asked, as the request count below
    // confirms.
    connection.setStatus(ServerStatusError);
    EXPECT_EQ(failureOf(url("two.zip"), dest()), "Unable to download - server is in an error state");
    connection.setStatus(ServerStatusOffline); // offline still tries
    EXPECT_EQ(failureOf(url("two.zip"), dest()), "");
    // The two requests are the one for the path that is no folder and the one made while offline.
    // The refused address and the error state add none.
    EXPECT_EQ(countRequests("/download/two.zip"), 2u);

    server->stop();
    EXPECT_EQ(failureOf(url("two.zip"), dest()), "Unable to download - no connection");
    // The connection is one instance shared by the tests, and SetUp replaces only
    // ServerStatusError, so another status left here would reach the next test.
    connection.setStatus(ServerStatusUnknown);
}

// An entry whose bytes are not those the archive stored a checksum for is not used: the
// archive fails with its own cause, and nothing of it stays, earlier entries included; a
// file it would have replaced keeps its old content.
TEST_F(Downloads, AnEntryThatFailsItsChecksumFailsTheArchiveAndLeavesNothing)
{
    // noise takes its seed from the size, so different sizes give unrelated bytes. writeDamagedZip
    // finds the last entry by searching for its content and must not hit the first entry instead.
    const std::string first = noise(3000), second = noise(5000);
    ASSERT_NO_FATAL_FAILURE(
        writeDamagedZip(root.getChildFile("two.zip"), {{"a.kd2", first}, {"b.kd2", second}}));
    ASSERT_NO_FATAL_FAILURE(writeDamagedZip(root.getChildFile("one.zip"), {{"m.kd2", second}}));

    // The damage is in b.kd2, after the intact a.kd2, so the empty folder checked next shows that
    // an entry already unpacked is withdrawn too.
    const auto text = failureOf(url("two.zip"), dest());
    EXPECT_EQ(text, "Checksum mismatch in " + url("two.zip") + ": b.kd2");
    EXPECT_EQ(destination.getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"), 0);

    // The single-entry path replaces a named file, so here the point is that the old file
    // survives, not that the folder is empty.
    const auto kept = destination.getChildFile("M_1.kd2");
    ASSERT_TRUE(kept.replaceWithText("installed module"));
    try
    {
        downloadAndUnzip(connection, url("one.zip"), kept.getFullPathName().toStdString());
        ADD_FAILURE() << "a damaged archive was unpacked";
    }
    catch (const DownloadFailure& e)
    {
        EXPECT_EQ(e.getKind(), DownloadFailure::Kind::damaged);
        // rfind with position 0 can match only at the start, so this checks how the text begins
        // without fixing the rest.
        EXPECT_EQ(std::string(e.what()).rfind("Checksum mismatch in ", 0), 0u) << e.what();
    }
    EXPECT_EQ(kept.loadFileAsString(), "installed module");
    // The one child is the kept file itself; a temporary file left next to it would make two.
    EXPECT_EQ(destination.getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"), 1);

    // The same bytes undamaged unpack as always.
    writeZip(root.getChildFile("two.zip"), {{"a.kd2", first}, {"b.kd2", second}});
    EXPECT_EQ(failureOf(url("two.zip"), dest()), "");
    EXPECT_EQ(destination.getChildFile("b.kd2").getSize(), (juce::int64)second.size());
}

// Archives as the usual zip tools write them: extra fields in every directory record
// (times, owners), entry comments, and data descriptors after the bytes.
TEST_F(Downloads, ArchivesOfTheUsualZipToolsUnpack)
{
    // Must equal sub/a.kd2 in the ready-made archives byte for byte. Changing this text means
    // making those archives anew.
    std::string lines;
    for (int i = 0; i < 400; ++i)
        lines += "module a line " + std::to_string(i) + "\n";
    const juce::File archives(QUORVEL_SOURCE_DIR "/tests/online/archives");
    for (const char* name :
         {"tool_extra_fields.zip", "tool_entry_comments.zip", "tool_streamed.zip", "python_streamed.zip"})
    {
        SCOPED_TRACE(name);
        // The archives hold the same three files, so without emptying the folder a later one could
        // pass on what an earlier one wrote.
        destination.deleteRecursively();
        destination.createDirectory();
        ASSERT_TRUE(archives.getChildFile(name).copyFileTo(root.getChildFile(name)));
        ASSERT_EQ(failureOf(url(name), dest()), "");
        EXPECT_EQ(result.size(), 3);
        EXPECT_EQ(readBytes(destination.getChildFile("sub/a.kd2")), lines);
        EXPECT_EQ(readBytes(destination.getChildFile("b.kd2")), std::string(3000, 'b'));
        EXPECT_EQ(readBytes(destination.getChildFile("c.kd2")), "small c");
    }
    ASSERT_TRUE(archives.getChildFile("tool_one_entry.zip").copyFileTo(root.getChildFile("one.zip")));
    const auto module = destination.getChildFile("M_1.kd2");
    ASSERT_EQ(failureOf(url("one.zip"), module.getFullPathName().toStdString()), "");
    EXPECT_EQ(readBytes(module), std::string(3000, 'b'));
}

// Whole or nothing: a failure at any entry leaves the destination as it was, with no new
// file of the archive and each file it would have replaced holding its old content. Two
// entries for one file, a name one entry has as a file and another as a folder, and a
// directory that counts other than it holds are refused as damaged.
TEST_F(Downloads, AnArchiveThatFailsPartWayLeavesTheDestinationAsItWas)
{
    using Kind = DownloadFailure::Kind;
    // Both are well over the 100 bytes at which the full disk is simulated below, and their
    // contents differ, so a mix-up of the two would show.
    const std::string fresh = noise(3000), later = noise(4000);
    const Entries two{{"a.kd2", fresh}, {"b.kd2", later}};
    const auto archive = root.getChildFile("part.zip");
    const auto address = url("part.zip");
    const auto damaged = "Damaged archive " + address;
    // The second entry states more bytes than it holds.
    const auto shortSecond = [&]
    {
        writeZip(archive, two);
        juce::MemoryBlock block;
        ASSERT_TRUE(archive.loadFileAsData(block));
        auto* bytes = static_cast<uint8_t*>(block.getData());
        // Counts central directory records by their signature. The increment is the last
        // condition, so it runs only on a full match, and the second record is the one changed.
        int records = 0;
        // The unpacked size takes bytes 24 to 27 of a record, so a record is looked at only if 28
        // bytes remain.
        for (size_t i = 0; i + 28 <= block.getSize(); ++i)
            if (bytes[i] == 0x50 && bytes[i + 1] == 0x4b && bytes[i + 2] == 0x01 && bytes[i + 3] == 0x02 &&
                ++records == 2)
                bytes[i + 24] = (uint8_t)(bytes[i + 24] + 1);
        ASSERT_TRUE(archive.replaceWithData(block.getData(), block.getSize()));
    };
    // One way for an archive to fail. make writes part.zip anew for its case, and failure is the
    // whole text expected, not a beginning.
    struct Case
    {
        const char* what;
        std::function<void()> make;
        std::string failure;
        Kind kind;
        const char* fullDiskAt = nullptr; ///< the entry whose write finds the disk full
        const char* inTheWay = nullptr;   ///< a file in the destination where an entry needs a folder
    };
    // In the cases the first entry can be unpacked by itself; the trouble lies in the second, in
    // how the two fit together, or in the directory. Stopping at the trouble is therefore not
    // enough: the first has to be undone or never put in place.
    const Case cases[] = {
        {"the second entry shorter than it states", shortSecond, "Unable to uncompress " + address,
         Kind::damaged},
        {"the second entry fails its checksum", [&] { writeDamagedZip(archive, two); },
         "Checksum mismatch in " + address + ": b.kd2", Kind::damaged},
        {"the disk full at the second entry", [&] { writeZip(archive, two); },
         "Unable to save uncompressed data to file: " +
             destination.getChildFile("b.kd2").getFullPathName().toStdString(),
         Kind::localFile, "b.kd2"},
        {"two entries of one name",
         [&] {
             writeZip(archive, {{"a.kd2", fresh}, {"a.kd2", later}});
         },
         damaged + ": two entries for a.kd2", Kind::damaged},
        {"two entries for one file",
         [&] {
             // The names differ as stored, but the part before a backslash is dropped, so both
             // mean b.kd2.
             writeZip(archive, {{"p\\b.kd2", fresh}, {"b.kd2", later}});
         },
         damaged + ": two entries for b.kd2", Kind::damaged},
        {"an entry below another entry's file",
         [&] {
             writeZip(archive, {{"a.kd2", fresh}, {"a.kd2/b.kd2", later}});
         },
         damaged + ": a.kd2/b.kd2 and another entry need one place as a file and as a folder", Kind::damaged},
        {"an entry where another entry's folder is",
         [&] {
             // The same clash in the other order, with the folder asked for first, so the check
             // may not depend on which entry comes first.
             writeZip(archive, {{"b.kd2/a.kd2", fresh}, {"b.kd2", later}});
         },
         damaged + ": b.kd2 and another entry need one place as a file and as a folder", Kind::damaged},
        {"a directory counting one entry more",
         [&]
         {
             writeZip(archive, two);
             // The archive holds two entries, so 3 here and 1 in the next case are one too many
             // and one too few.
             setEntryCount(archive, 3);
         },
         damaged + ": its directory cannot be read", Kind::damaged},
        {"a directory counting one entry fewer",
         [&]
         {
             writeZip(archive, two);
             setEntryCount(archive, 1);
         },
         damaged + ": its directory cannot be read", Kind::damaged},
        // Every entry unpacked, and the second cannot be moved into place: the first, already
        // there, is taken back.
        {"the second entry's folder taken by a file",
         [&] {
             // The loop writes a file named sub into the destination, so the folder for sub/b.kd2
             // cannot be made there.
             writeZip(archive, {{"a.kd2", fresh}, {"sub/b.kd2", later}});
         },
         "Unable to save uncompressed data to file: " +
             destination.getChildFile("sub/b.kd2").getFullPathName().toStdString(),
         Kind::localFile, nullptr, "sub"},
        {"an entry that would leave the folder",
         [&] {
             // Would land in work, beside the destination.
             writeZip(archive, {{"a.kd2", fresh}, {"../b.kd2", later}});
         },
         "Unsafe entry name in " + address + ": ../b.kd2", Kind::unsafe},
    };
    const auto a = destination.getChildFile("a.kd2"), b = destination.getChildFile("b.kd2");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        destination.deleteRecursively();
        destination.createDirectory();
        // The names are those the archives use, so a file replaced and not put back shows as
        // changed content, not just as a changed count.
        ASSERT_TRUE(a.replaceWithText("old a") && b.replaceWithText("old b"));
        if (c.inTheWay != nullptr)
            ASSERT_TRUE(destination.getChildFile(c.inTheWay).replaceWithText("in the way"));
        // The makers contain ASSERTs, which leave only the maker; this wrapper ends the test, so a
        // half-made archive is never judged.
        ASSERT_NO_FATAL_FAILURE(c.make());
        // The hook answers 100 for the chosen entry and -1, no fault, for other files. It compares
        // the file name alone, so it also matches while the entry is written in a staging folder
        // and not yet at its final path.
        if (c.fullDiskAt != nullptr)
            UserFileWriter::setFaultForTesting(
                [name = juce::String(c.fullDiskAt)](const juce::File& f) -> juce::int64
                { return f.getFileName() == name ? 100 : -1; });
        EXPECT_EQ(failureOf(address, dest()), c.failure);
        UserFileWriter::setFaultForTesting(nullptr);
        // An empty failureKind is unequal to any kind, so this also fails if the call succeeded or
        // threw something else.
        EXPECT_EQ(failureKind, c.kind);
        EXPECT_EQ(a.loadFileAsString(), "old a");
        EXPECT_EQ(b.loadFileAsString(), "old b");
        // a.kd2 and b.kd2, plus the blocking file where the case has one.
        EXPECT_EQ(destination.getNumberOfChildFiles(juce::File::findFilesAndDirectories),
                  c.inTheWay != nullptr ? 3 : 2);
        // Nothing left beside the destination either.
        EXPECT_EQ(work.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 2);
    }

    // Whole, it replaces both.
    writeZip(archive, two);
    ASSERT_EQ(failureOf(address, dest()), "");
    EXPECT_EQ(readBytes(a), fresh);
    EXPECT_EQ(readBytes(b), later);
    EXPECT_EQ(work.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 2);
}

// A disk that fills while an archive is fetched or unpacked leaves no cut file that looks
// whole, and the call fails with what happened.
TEST_F(Downloads, AFullDiskLeavesNoCutFileAndFails)
{
    // The bytes must not compress: the fault comes at 100 bytes, and the archive being downloaded
    // has to be longer than that as well as the unpacked file.
    writeZip(root.getChildFile("one.zip"), {{"inside.bin", noise(20000)}});
    writeZip(root.getChildFile("two.zip"), {{"a.kd2", noise(20000)}, {"b.kd2", "b"}});
    const auto single = destination.getChildFile("M.kd2");
    // The download is first saved directly in this folder. The fixture's folders lie deeper, so
    // comparing the parent folder hits the download and not the unpacked files.
    const auto systemTemp = juce::File::getSpecialLocation(juce::File::tempDirectory);
    // full picks the file whose write fails, which decides whether the fetch or the unpacking is
    // hit.
    struct Case
    {
        const char* what;
        std::function<bool(const juce::File&)> full;
        std::string address, target, failure;
    };
    const Case cases[] = {
        {"unpacking the only entry",
         [&](const juce::File& f) { return f.getFileName() == single.getFileName(); }, url("one.zip"),
         single.getFullPathName().toStdString(),
         "Unable to save uncompressed data to file: " + single.getFullPathName().toStdString()},
        {"unpacking one of several", [](const juce::File& f) { return f.getFileName() == "a.kd2"; },
         url("two.zip"), dest(),
         "Unable to save uncompressed data to file: " +
             destination.getChildFile("a.kd2").getFullPathName().toStdString()},
        {"downloading", [&](const juce::File& f) { return f.getParentDirectory() == systemTemp; },
         url("one.zip"), single.getFullPathName().toStdString(),
         "Unable to download file: " + url("one.zip")},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        destination.deleteRecursively();
        destination.createDirectory();
        // A copy for the hook to own, captured by value below.
        auto full = c.full;
        UserFileWriter::setFaultForTesting([full](const juce::File& f) -> juce::int64
                                           { return full(f) ? 100 : -1; });
        EXPECT_EQ(failureOf(c.address, c.target), c.failure);
        EXPECT_EQ(destination.getNumberOfChildFiles(juce::File::findFiles), 0);
        UserFileWriter::setFaultForTesting(nullptr);
    }
}

// An unpack killed midway leaves its staging folder beside the destination: the next unpack
// there removes it, and only it. A folder of the user's with a like name, one of another
// destination, one a running unpack holds and one changed a moment ago stay.
TEST_F(Downloads, TheNextUnpackRemovesOnlyTheStagingFoldersLeftOver)
{
    // stays is the expected outcome; held and recent are the two reasons for which a folder with a
    // matching name must be kept.
    struct Folder
    {
        const char* why;
        juce::String name;
        bool stays, held = false, recent = false;
    };
    // In lower case: the same id in capitals is one of the names that must be kept.
    const juce::String id = "0f3c2a10-5b7e-4c1d-9a2b-3c4d5e6f7a8b";
    // A folder counts as left over if its name is a dot, the destination's name, .unpacking- and a
    // lower-case uuid with nothing after it. Two such folders are to go; the other six miss one
    // part of the name, are locked, or are too new.
    const Folder folders[] = {
        {"left over", ".dest.unpacking-" + id, false},
        {"a second left over", ".dest.unpacking-1f3c2a10-5b7e-4c1d-9a2b-3c4d5e6f7a8b", false},
        {"the user's", ".dest.unpacking-notes", true},
        {"the user's, a uuid in capitals", ".dest.unpacking-" + id.toUpperCase(), true},
        {"the user's, more after the uuid", ".dest.unpacking-" + id + "-old", true},
        {"another destination's", ".other.unpacking-" + id, true},
        {"a running unpack's", ".dest.unpacking-2f3c2a10-5b7e-4c1d-9a2b-3c4d5e6f7a8b", true, true},
        {"just made", ".dest.unpacking-3f3c2a10-5b7e-4c1d-9a2b-3c4d5e6f7a8b", true, false, true}};
    std::vector<int> locks;
    for (const auto& folder : folders)
    {
        const auto place = work.getChildFile(folder.name);
        ASSERT_TRUE(place.getChildFile("new").createDirectory());
        ASSERT_TRUE(place.getChildFile("new/a.kd2").replaceWithText("half"));
        // Set back an hour only after the files are written, since creating something in a folder
        // renews its time. The recent one keeps the time of its making.
        if (!folder.recent)
            for (const auto& changed : {place.getChildFile("new"), place})
                std::filesystem::last_write_time(changed.getFullPathName().toStdString(),
                                                 std::filesystem::file_time_type::clock::now() -
                                                     std::chrono::hours(1));
        if (folder.held)
        {
            // flock belongs to the open file, not the process, so a lock taken here also shuts out
            // the unpacker running in this same process and can stand for another unpack.
            locks.push_back(::open(place.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY));
            ASSERT_EQ(::flock(locks.back(), LOCK_EX), 0);
        }
    }
    writeZip(root.getChildFile("many.zip"), {{"a.kd2", "a"}, {"b.kd2", "b"}});
    ASSERT_EQ(failureOf(url("many.zip"), dest()), "");
    EXPECT_EQ(destination.getChildFile("a.kd2").loadFileAsString(), "a");
    for (const auto& folder : folders)
    {
        SCOPED_TRACE(folder.why);
        const auto place = work.getChildFile(folder.name);
        EXPECT_EQ(place.isDirectory(), folder.stays);
        // The content is checked too, so a folder that was emptied but not removed does not pass
        // as kept.
        if (folder.stays)
            EXPECT_EQ(place.getChildFile("new/a.kd2").loadFileAsString(), "half");
    }
    // Closing releases the locks, so it has to wait until the unpack is over.
    for (const int lock : locks)
        ::close(lock);
    // Its own staging folder went with the unpack: beside the destination stand only the
    // folders that stay.
    const auto staying =
        std::count_if(std::begin(folders), std::end(folders), [](const Folder& f) { return f.stays; });
    // dest and outside, plus the six folders that stay, makes 8.
    EXPECT_EQ(work.findChildFiles(juce::File::findDirectories, false).size(), 2 + staying);
}

TEST_F(Downloads, AStalledServerIsCutOffAtTheDeadline)
{
    writeZip(root.getChildFile("slow.zip"), {{"a.kd2", "a"}});
    // The stall lasts 20 seconds and the deadline is 1, so a finish within 8 can only come from
    // the deadline, with room for a slow machine.
    ASSERT_TRUE(server->control("stall?path=/download/slow.zip&seconds=20"));
    connection.setRequestDeadline(1000);
    const auto started = std::chrono::steady_clock::now();
    const auto text =
        failureOf(url("slow.zip"), destination.getChildFile("a.kd2").getFullPathName().toStdString());
    // Either text is accepted; what matters here is that the call ends in time.
    EXPECT_TRUE(text == "Unable to download - no connection" ||
                text == "Unable to download file: " + url("slow.zip"))
        << text;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(8));
}

TEST_F(Downloads, OnlyATransferThatStopsMovingIsCutOff)
{
    // Incompressible, so the archive stays near 100000 bytes: in pieces of 4096 that is about 25,
    // or 2.5 seconds at a tenth each, more than the 2-second deadline.
    const auto bytes = noise(100000);
    writeZip(root.getChildFile("slow.zip"), {{"a.kd2", bytes}});
    const auto target = destination.getChildFile("a.kd2");
    const auto path = target.getFullPathName().toStdString();
    connection.setRequestDeadline(2000);

    // About 25 pieces a tenth of a second apart: past the deadline in all, but never near
    // it without progress, also when a loaded machine holds the server back for a while.
    ASSERT_TRUE(server->control("trickle?path=/download/slow.zip&bytes=4096&seconds=0.1"));
    ASSERT_EQ(failureOf(url("slow.zip"), path), "");
    EXPECT_EQ(readBytes(target), bytes);

    // The first piece, then silence.
    target.deleteFile();
    ASSERT_TRUE(server->control("trickle?path=/download/slow.zip&bytes=4096&seconds=30"));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(failureOf(url("slow.zip"), path), "Unable to download file: " + url("slow.zip"));
    // Well below the 30-second pause between pieces, so waiting for the second piece would fail
    // the test.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_FALSE(target.exists());
}

TEST_F(Downloads, ArchivesOverTheLimitsFailAndLeaveNothing)
{
    // Three separate limits: 65536 bytes for the archive as downloaded, 1048576 for one unpacked
    // entry and 1572864 for all entries together. The cases are sized to break one while keeping
    // within those checked before it.
    TransferLimits limits;
    limits.archiveBytes = 64 * 1024;
    limits.entryBytes = 1024 * 1024;
    limits.unpackedBytes = 1536 * 1024;
    connection.setTransferLimits(limits);
    // 1024000 bytes: under the entry limit alone, but two of them make 2048000 and pass the total.
    // Zeros compress so well that the archive stays far below its own limit.
    const std::string zeros(1000 * 1024, '\0');
    struct Case
    {
        const char* what;
        Entries entries;
        bool lyingSizes;
        // The beginning of the text, to which the loop adds the address; empty means the download
        // must succeed.
        std::string failure;
        std::string control = "reset";
    };
    // Without an announced length the first piece is exactly 65536 bytes, so the limit is passed
    // only as more arrives. The lying archive claims 1 byte per entry, 3 in all, but holds
    // 2048001, so the bytes really unpacked have to be counted.
    const Case cases[] = {
        {"archive over its limit", {{"a.kd2", noise(100 * 1024)}}, false, "Unable to download file: "},
        {"archive over its limit, length not announced",
         {{"a.kd2", noise(100 * 1024)}},
         false,
         "Unable to download file: ",
         "trickle?path=/download/big.zip&bytes=65536&seconds=0&length=0"},
        {"entry over its limit",
         {{"a.kd2", std::string(4 * 1024 * 1024, '\0')}},
         false,
         "Unable to uncompress "},
        {"entries over the total", {{"a.kd2", zeros}, {"b.kd2", zeros}}, false, "Unable to uncompress "},
        {"sizes that lie",
         {{"a.kd2", "a"}, {"b.kd2", zeros}, {"c.kd2", zeros}},
         true,
         "Unable to uncompress "},
        {"within the limits", {{"a.kd2", "a"}, {"b.kd2", zeros}}, false, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Clears what the case before asked of the server; otherwise the trickle without a length
        // would go on into later cases.
        ASSERT_TRUE(server->control("reset"));
        ASSERT_TRUE(server->control(c.control));
        destination.deleteRecursively();
        destination.createDirectory();
        const auto archive = root.getChildFile("big.zip");
        writeZip(archive, c.entries);
        if (c.lyingSizes)
            claimUnpackedSize(archive, 1);
        // A single entry goes to a named file, several go to the folder, as the download call
        // requires.
        const auto target = c.entries.size() == 1 ? destination.getChildFile("a.kd2") : destination;
        const auto text = failureOf(url("big.zip"), target.getFullPathName().toStdString());
        EXPECT_EQ(text, c.failure.empty() ? "" : c.failure + url("big.zip"));
        const int left = destination.getNumberOfChildFiles(juce::File::findFiles);
        // The one case that succeeds has two entries; after a failure not even an entry within the
        // limits may remain.
        EXPECT_EQ(left, c.failure.empty() ? 2 : 0);
    }

    // One kind of file may be held to less than any entry.
    writeZip(root.getChildFile("icon.zip"), {{"icon", std::string(2000, 'i')}});
    const auto icon = destination.getChildFile("icon.KIC");
    EXPECT_EQ(failureOf(url("icon.zip"), icon.getFullPathName().toStdString(), 1000),
              "Unable to uncompress " + url("icon.zip"));
    EXPECT_FALSE(icon.exists());
    // The limit is inclusive: 2000 bytes pass at 2000, while the same entry failed at 1000
    // although the general entry limit is far higher.
    EXPECT_EQ(failureOf(url("icon.zip"), icon.getFullPathName().toStdString(), 2000), "");
}

TEST_F(Downloads, AddressesAreComparedAfterResolvingThePath)
{
    // The web site apart from the download folder, as the real addresses are.
    const auto site = server->webRoot() + "site/";
    const auto base = server->downloadBase();
    // Moves the web root into site/, so an address directly below the server's root belongs to
    // neither allowed folder.
    connection.setServerAddresses(site, base);
    const auto port = std::to_string(server->getPort());
    struct Case
    {
        std::string address;
        bool allowed;
    };
    // Dot steps, encoded or with backslashes, are resolved before comparing:
    // /download/KIC/../../../x-icon/a.zip becomes /x-icon/a.zip and is refused, while KIC/../a.zip
    // stays in the folder. downloadX merely begins like the folder, and in the address with @ the
    // real host is what follows it. Dots after the question mark are no path, and the scheme's
    // case does not matter.
    const Case cases[] = {
        {base + "KIC/../../../x-icon/a.zip", false},
        {base + "KIC/%2e%2e/%2E%2e/x-icon/a.zip", false},
        {base + "KIC\\..\\..\\x-icon/a.zip", false},
        {base + "KIC%5c..%5c..%5cx-icon/a.zip", false},
        {base + "KIC%2f..%2f..%2fx-icon/a.zip", false},
        {base + "..", false},
        {"http://127.0.0.1:" + port + "/downloadX/a.zip", false},
        {"http://127.0.0.1:" + port + "@example.org/download/a.zip", false},
        {base + "KIC/../a.zip", true},
        {base + "KIC/./sub//a.zip", true},
        {base + "a.zip?x=../../y", true},
        {"HTTP://127.0.0.1:" + port + "/download/a.zip", true},
        {site + "a.zip", true},
        {site + "../download/a.zip", true},
        {site + "../a.zip", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isAllowedDownloadUrl(connection, c.address), c.allowed) << c.address;

    // Refused before anything is asked of the server.
    const auto outsideBase = base + "KIC/../../../x-icon/a.zip";
    EXPECT_EQ(failureOf(outsideBase, dest()), "Unable to download - address not allowed: " + outsideBase);
    // The failure text alone would not show whether a request went out first; the server's own
    // list of paths does.
    for (const auto& p : server->requestedPaths())
        EXPECT_EQ(p.find("x-icon"), std::string::npos) << p;
}
} // namespace
