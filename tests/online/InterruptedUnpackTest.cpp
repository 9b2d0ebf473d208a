// SPDX-License-Identifier: GPL-3.0-or-later
#include "DownloadTestSupport.h"
#include "OnlineTestFiles.h"
#include "online/DownloadFailure.h"
#include "online/ZipUnpacking.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

using namespace downloads;

namespace
{
/** How an unpack in a child process ended. */
struct ChildEnd
{
    bool killed = false;
    int exitCode = -1;
    std::string report; ///< the failure's text, when it failed
};

/** Unpacks into a folder holding the user's files, in a child process whose file renames
    fail or end it at a chosen one. */
class InterruptedUnpack : public ::testing::Test
{
protected:
    void SetUp() override
    {
        base = juce::File::createTempFile("interrupted");
        work = base.getChildFile("work");
        destination = work.getChildFile("dest");
        archive = base.getChildFile("update.zip");
        ASSERT_TRUE(destination.createDirectory());
        writeZip(archive, {{"a.kptc", "new a"}, {"b.kptc", "new b"}, {"sub/c.kptc", "new c"}});
        writeZip(base.getChildFile("later.zip"), {{"x.kptc", "x"}, {"y.kptc", "y"}});
    }

    void TearDown() override { base.deleteRecursively(); }

    void putOriginals()
    {
        destination.deleteRecursively();
        ASSERT_TRUE(destination.createDirectory());
        for (const auto& [name, text] : originals)
            ASSERT_TRUE(destination.getChildFile(name).replaceWithText(text));
    }

    /** Each of the user's files as it was, and nothing of the interrupted archive. */
    void expectOriginals()
    {
        for (const auto& [name, text] : originals)
            EXPECT_EQ(destination.getChildFile(name).loadFileAsString(), text) << name;
        EXPECT_FALSE(destination.getChildFile("sub/c.kptc").exists());
    }

    juce::Array<juce::File> stagingFolders() const
    {
        return work.findChildFiles(juce::File::findDirectories, false, ".dest.unpacking-*");
    }

    /** A left-over is taken back only once a minute has passed since it last changed. */
    void ageStagingFolders()
    {
        for (const auto& folder : stagingFolders())
            std::filesystem::last_write_time(folder.getFullPathName().toStdString(),
                                             std::filesystem::file_time_type::clock::now() -
                                                 std::chrono::hours(1));
    }

    ChildEnd runChild(const std::string& fault)
    {
        const auto report = base.getChildFile("report.txt");
        report.deleteFile();
        std::vector<std::string> strings{QUORVEL_UNPACK_CHILD, archive.getFullPathName().toStdString(),
                                         destination.getFullPathName().toStdString(),
                                         report.getFullPathName().toStdString()};
        const size_t arguments = strings.size();
        for (char** e = environ; *e != nullptr; ++e)
            if (std::strncmp(*e, "LD_PRELOAD=", 11) != 0 &&
                std::strncmp(*e, "QUORVEL_RENAME_FAULT=", 21) != 0)
                strings.emplace_back(*e);
        strings.push_back(std::string("LD_PRELOAD=") + QUORVEL_RENAME_FAULT);
        strings.push_back("QUORVEL_RENAME_FAULT=" + fault);
        std::vector<char*> argv, envp;
        for (size_t i = 0; i < strings.size(); ++i)
            (i < arguments ? argv : envp).push_back(strings[i].data());
        argv.push_back(nullptr);
        envp.push_back(nullptr);
        ChildEnd end;
        pid_t pid = 0;
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
        {
            ADD_FAILURE() << "the child did not start";
            return end;
        }
        int status = 0;
        EXPECT_EQ(::waitpid(pid, &status, 0), pid);
        end.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        end.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        end.report = report.loadFileAsString().toStdString();
        return end;
    }

    /** The next unpack into the destination, of another archive: it takes the left-over
        back first. Returns its failure's text, or "". */
    std::string unpackLater()
    {
        try
        {
            unpackZipFile(base.getChildFile("later.zip"), "later.zip",
                          destination.getFullPathName().toStdString());
            return {};
        }
        catch (const DownloadFailure& failure)
        {
            EXPECT_EQ(failure.getKind(), DownloadFailure::Kind::localFile);
            return failure.what();
        }
    }

    const std::vector<std::pair<juce::String, juce::String>> originals{
        {"a.kptc", "old a"}, {"b.kptc", "old b"}, {"mine.txt", "mine"}};
    juce::File base, work, destination, archive;
};

// Killed at each of its renames in turn (staging the entries, writing the list of moves,
// between and within the moves), the unpack leaves what the next one into that folder
// takes back: every replaced file back in its place, the new ones gone, no staging folder.
TEST_F(InterruptedUnpack, AKillAtAnyRenameIsTakenBackByTheNextUnpack)
{
    bool killedBetweenMoves = false;
    for (int n = 1;; ++n)
    {
        SCOPED_TRACE("killed at rename " + std::to_string(n));
        ASSERT_LT(n, 40) << "the unpack never ended";
        ASSERT_NO_FATAL_FAILURE(putOriginals());
        const auto end = runChild("kill:" + std::to_string(n));
        if (!end.killed)
        {
            // Past its last rename: the whole archive is in place.
            ASSERT_EQ(end.exitCode, 0) << end.report;
            EXPECT_EQ(destination.getChildFile("sub/c.kptc").loadFileAsString(), "new c");
            EXPECT_EQ(destination.getChildFile("a.kptc").loadFileAsString(), "new a");
            EXPECT_TRUE(stagingFolders().isEmpty());
            break;
        }
        killedBetweenMoves =
            killedBetweenMoves || destination.getChildFile("a.kptc").loadFileAsString() == "new a";
        ASSERT_NO_FATAL_FAILURE(ageStagingFolders());
        EXPECT_EQ(unpackLater(), "");
        expectOriginals();
        EXPECT_EQ(destination.getChildFile("x.kptc").loadFileAsString(), "x");
        EXPECT_TRUE(stagingFolders().isEmpty());
    }
    EXPECT_TRUE(killedBetweenMoves) << "no kill fell between two moves";
}

// Renames that fail from one on (a folder turned read-only midway) fail the unpack; where
// a replaced file cannot go back, it stays in the staging folder the failure names, and
// the next unpack puts it back. While its place is taken, that unpack leaves the folder
// and fails naming it.
TEST_F(InterruptedUnpack, AFailedPutBackKeepsTheReplacedFileAndNamesWhereItIs)
{
    const std::string keptIn = "; the files it replaced are kept in ";
    bool kept = false, placeTaken = false;
    for (int n = 1;; ++n)
    {
        SCOPED_TRACE("renames failing from " + std::to_string(n));
        ASSERT_LT(n, 40) << "the unpack never ended";
        ASSERT_NO_FATAL_FAILURE(putOriginals());
        const auto end = runChild("fail:" + std::to_string(n));
        if (end.exitCode == 0)
            break;
        ASSERT_EQ(end.exitCode, 1);
        const auto at = end.report.find(keptIn);
        if (at == std::string::npos)
        {
            expectOriginals();
            EXPECT_TRUE(stagingFolders().isEmpty()) << end.report;
            continue;
        }
        kept = true;
        const juce::File folder(juce::String(end.report.substr(at + keptIn.size())));
        ASSERT_EQ(stagingFolders(), juce::Array<juce::File>{folder});
        // Each original is in its place or in the folder named.
        const auto aside = folder.findChildFiles(juce::File::findFiles, true, "*");
        for (const auto& original : originals)
            EXPECT_TRUE(destination.getChildFile(original.first).loadFileAsString() == original.second ||
                        std::any_of(aside.begin(), aside.end(),
                                    [&](const juce::File& f)
                                    { return f.loadFileAsString() == original.second; }))
                << original.first;
        ASSERT_NO_FATAL_FAILURE(ageStagingFolders());
        if (!placeTaken && destination.getChildFile("a.kptc").loadFileAsString() != "old a")
        {
            // A folder where the replaced file must go back.
            placeTaken = true;
            ASSERT_TRUE(destination.getChildFile("a.kptc").deleteFile());
            ASSERT_TRUE(destination.getChildFile("a.kptc").createDirectory());
            ASSERT_TRUE(destination.getChildFile("a.kptc/in the way").replaceWithText("x"));
            const auto failure = unpackLater();
            EXPECT_NE(failure.find("Unable to put back the files an earlier unpack replaced"),
                      std::string::npos)
                << failure;
            EXPECT_NE(failure.find(folder.getFullPathName().toStdString()), std::string::npos) << failure;
            EXPECT_TRUE(folder.isDirectory());
            EXPECT_FALSE(destination.getChildFile("x.kptc").exists());
            ASSERT_TRUE(destination.getChildFile("a.kptc").deleteRecursively());
            ASSERT_NO_FATAL_FAILURE(ageStagingFolders());
        }
        EXPECT_EQ(unpackLater(), "");
        expectOriginals();
        EXPECT_TRUE(stagingFolders().isEmpty());
    }
    EXPECT_TRUE(kept) << "no put-back failed";
    EXPECT_TRUE(placeTaken);
}
} // namespace
