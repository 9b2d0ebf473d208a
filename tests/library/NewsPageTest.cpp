// SPDX-License-Identifier: GPL-3.0-or-later
// Where the news page may go, its start page, and patch collections from the content
// server imported into the patch pool.
#include "LibraryFixture.h"
#include "library/NewsArchiveImport.h"
#include "library/NewsLinkPolicy.h"
#include "library/PatchPoolComponent.h"
#include "online/DownloadTestSupport.h"

namespace
{
// The first two entries are addresses with scheme and path, the last two bare host names. The
// scheme counts: the table below expects the site's own host to be refused over plain http.
NewsLinkPolicy::Sites productionSites()
{
    return {"https://www.quorvel.invalid/", "https://download.quorvel.invalid/archive/QUORVEL/",
            "player.audio-service.invalid", "www.video-service.invalid"};
}

// Same media hosts as above, but the site and download addresses are plain http with a port. Both
// share one host and port, so only the path tells the download area from the rest of the site.
NewsLinkPolicy::Sites localSites()
{
    return {"http://127.0.0.1:8765/", "http://127.0.0.1:8765/download/", "player.audio-service.invalid",
            "www.video-service.invalid"};
}

// Turns a decision into the word used in the case table, so a failed comparison prints readable
// text instead of an enum value. The refuse case leaves the switch for the final return, which
// gives the function a result on every path.
const char* describe(NewsLinkPolicy::PageLoad decision)
{
    switch (decision)
    {
    case NewsLinkPolicy::PageLoad::allow:
        return "allow";
    case NewsLinkPolicy::PageLoad::importArchive:
        return "import";
    case NewsLinkPolicy::PageLoad::refuse:
        break;
    }
    return "refuse";
}

// Overload for new-window decisions, chosen by the enum type of the argument. Its words differ
// from those for page loads, so a row that expects the wrong kind of decision fails.
const char* describe(NewsLinkPolicy::NewWindow decision)
{
    switch (decision)
    {
    case NewsLinkPolicy::NewWindow::openHere:
        return "here";
    case NewsLinkPolicy::NewWindow::openInSystemBrowser:
        return "system";
    case NewsLinkPolicy::NewWindow::ignore:
        break;
    }
    return "ignore";
}
} // namespace

// Runs each row through one of the two policy functions and compares the decision as a word. To
// cover a new rule, add a row; the loop needs no change.
TEST(NewsLinkPolicyTest, NavigationDecisions)
{
    struct Case
    {
        const char* url;
        bool newWindow; ///< a new-window request rather than a page load
        const char* expected;
        // Defaulted, so only the rows for the local server have to spell it out.
        bool local = false; ///< against the local content server's addresses
    };
    // Several rows differ from an allowed address in one detail. The site's host is allowed
    // without a port but refused with port 8443, and in an address of the form "site@elsewhere"
    // the real host is the part after the @, so it is refused. Where ".zip" appears only in the
    // query, the address counts as an ordinary page, not an archive.
    const Case cases[] = {
        // The maker's site, blank pages.
        {"https://www.quorvel.invalid/en/quorvel-news/", false, "allow"},
        {"https://WWW.Quorvel.invalid/en/", false, "allow"},
        {"https://www.quorvel.invalid", false, "allow"},
        {"about:blank", false, "allow"},
        // Other hosts, and the tricks a text search lets through.
        {"https://elsewhere.invalid/", false, "refuse"},
        {"https://elsewhere.invalid/?next=about:blank", false, "refuse"},
        {"https://elsewhere.invalid/https://www.quorvel.invalid/", false, "refuse"},
        {"https://www.quorvel.invalid.elsewhere.invalid/", false, "refuse"},
        {"https://www.quorvel.invalid@elsewhere.invalid/", false, "refuse"},
        {"https://www.quorvel.invalid\\@elsewhere.invalid/", false, "refuse"},
        {"https://www.quorvel.invalid:8443/", false, "refuse"},
        {"http://www.quorvel.invalid/en/", false, "refuse"},
        {"javascript:alert(1)//https://www.quorvel.invalid/", false, "refuse"},
        {"", false, "refuse"},
        // Archives: ".zip" exactly, at the end of the path, on the site or download server.
        {"https://www.quorvel.invalid/p/Best%20Patches.zip", false, "import"},
        {"https://download.quorvel.invalid/archive/QUORVEL/set.zip", false, "import"},
        {"https://www.quorvel.invalid/p/Best.ZIP", false, "allow"},
        {"https://elsewhere.invalid/Best.ZIP", false, "refuse"},
        {"https://elsewhere.invalid/set.zip", false, "refuse"},
        {"https://elsewhere.invalid/?www.quorvel.invalid/set.zip", false, "refuse"},
        {"http://www.quorvel.invalid/p/set.zip", false, "refuse"},
        {"https://www.quorvel.invalid/page?file=set.zip", false, "allow"},
        // The media services' embedded players only, over https.
        {"https://player.audio-service.invalid/player/123", false, "allow"},
        {"https://player.audio-service.invalid/player", false, "allow"},
        {"https://player.audio-service.invalid/playerx", false, "refuse"},
        {"https://player.audio-service.invalid/tracks/1", false, "refuse"},
        {"http://player.audio-service.invalid/player/1", false, "refuse"},
        {"https://www.video-service.invalid/embed/abc", false, "allow"},
        {"https://www.video-service.invalid/watch?v=/embed", false, "refuse"},
        {"https://elsewhere.invalid/player.audio-service.invalid/player", false, "refuse"},
        {"https://elsewhere.invalid/www.video-service.invalid/embed/x", false, "refuse"},
        // New windows: the download server opens here, the audio service in the system's
        // browser, anything else nowhere.
        {"https://download.quorvel.invalid/archive/QUORVEL/set.zip", true, "here"},
        {"https://player.audio-service.invalid/tracks/1", true, "system"},
        {"https://www.quorvel.invalid/en/", true, "ignore"},
        {"https://elsewhere.invalid/?https://download.quorvel.invalid/", true, "ignore"},
        {"http://player.audio-service.invalid/tracks/1", true, "ignore"},
        {"https://download.quorvel.invalid@elsewhere.invalid/", true, "ignore"},
        // The local content server keeps its scheme, and only its own port.
        {"http://127.0.0.1:8765/download/news/QV-G11/latest_e.html", false, "allow", true},
        {"http://127.0.0.1:8765/download/news/QV-G11/artist.zip", false, "import", true},
        {"http://127.0.0.1:9999/download/news/QV-G11/latest_e.html", false, "refuse", true},
        {"http://127.0.0.1:8765/download/news/x.zip", true, "here", true},
    };
    for (const auto& c : cases)
    {
        const auto sites = c.local ? localSites() : productionSites();
        // Held as std::string so that the check below compares characters; two const char pointers
        // would be compared by address.
        const std::string decided = c.newWindow ? describe(NewsLinkPolicy::decideNewWindow(c.url, sites))
                                                : describe(NewsLinkPolicy::decidePageLoad(c.url, sites));
        EXPECT_EQ(decided, c.expected) << (c.newWindow ? "new window " : "page ") << c.url;
    }
}

TEST(NewsLinkPolicyTest, StartPageByLanguageAndArchiveGroupName)
{
    const auto sites = productionSites();
    EXPECT_EQ(NewsLinkPolicy::startPage("ja", sites), "https://www.quorvel.invalid/ja/quorvel-news/");
    EXPECT_EQ(NewsLinkPolicy::startPage("en", sites), "https://www.quorvel.invalid/en/quorvel-news/");
    // A language other than the two above gets the Japanese page, not the English one.
    EXPECT_EQ(NewsLinkPolicy::startPage("de", sites), "https://www.quorvel.invalid/ja/quorvel-news/");
    // The group name is the last part of the path without ".zip", and its percent escapes stay as
    // they are: "%20" does not become a space.
    EXPECT_EQ(NewsLinkPolicy::archiveGroupName("https://www.quorvel.invalid/p/Best%20Patches.zip"),
              "Best%20Patches");
}

// A collection from the content server becomes a group named after the archive; its
// entries never land among the files kept for undo, and its folder goes afterwards.
TEST_F(LibraryTest, NewsCollectionArchiveImportsAsAGroupNamedAfterIt)
{
    // The patch files below are made from the device's own patches, so a connected pedal is needed
    // first.
    connectPedal();
    auto root = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("news-content");
    // The temporary folder outlives the process, so leftovers of an earlier run are removed before
    // the archives are written.
    root.deleteRecursively();
    auto patches = root.getChildFile("patches");
    const auto files = writePatchFiles(patches, 3);
    downloads::Entries entries;
    for (const auto& path : files)
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE(juce::File(path).loadFileAsData(bytes));
        // The size is passed explicitly because patch data is binary: without it the string would
        // end at the first zero byte.
        entries.emplace_back(juce::File(path).getFileName().toStdString(),
                             std::string(static_cast<const char*>(bytes.getData()), bytes.getSize()));
    }
    // The file name has a real space, while the address requested below writes it as "%20". The
    // folders under root mirror the path that follows the download base.
    downloads::writeZip(root.getChildFile("news/QV-G11/Best Patches.zip"), entries);
    // An archive with one entry, to show that it arrives as a plain patch and not as a group of
    // one.
    downloads::writeZip(root.getChildFile("news/QV-G11/Single.zip"), {entries[0]});

    ContentServer server(root.getFullPathName().toStdString());
    ASSERT_TRUE(server.start());
    ServerConnection::getInstance().setServerAddresses(server.webRoot(), server.downloadBase());

    // A file kept for undo under the name of an archive entry.
    auto trash = getPoolTrashFolder();
    trash.createDirectory();
    // It shares its name with the first archive entry, so unpacking straight into the trash folder
    // would overwrite it. The check of its text at the end would then fail.
    auto kept = trash.getChildFile(juce::File(files[0]).getFileName());
    ASSERT_TRUE(kept.replaceWithText("kept for undo"));

    PatchPoolComponent pool;
    {
        // The inner block destroys the import before the checks, so its unpacking folder is looked
        // at after the import has gone.
        NewsArchiveImport import(&pool);
        ASSERT_TRUE(import.start(juce::String(server.downloadBase()) + "news/QV-G11/Best%20Patches.zip"));
        // Waiting for the first import before starting the second fixes the order in the tree: the
        // group is child 0, the single patch child 1.
        ASSERT_TRUE(pumpUntil([&] { return import.getFinishedCount() == 1; }, 60000));
        ASSERT_TRUE(import.start(juce::String(server.downloadBase()) + "news/QV-G11/Single.zip"));
        ASSERT_TRUE(pumpUntil([&] { return import.getFinishedCount() == 2; }, 60000));
    }
    auto tree = pool.getRootTree();
    ASSERT_EQ(tree.getNumChildren(), 2);
    EXPECT_TRUE(tree.getChild(0).hasType("PatchGroup"));
    EXPECT_EQ(tree.getChild(0)["name"].toString(), "Best%20Patches");
    EXPECT_EQ(tree.getChild(0).getNumChildren(), 3);
    EXPECT_TRUE(tree.getChild(1).hasType("Patch"));
    // The single archive was packed from entries[0], the same file as the group's first patch, so
    // the two names must match.
    EXPECT_EQ(tree.getChild(1)["name"].toString(), tree.getChild(0).getChild(0)["name"].toString());

    EXPECT_EQ(kept.loadFileAsString(), "kept for undo");
    // Zero entries is also the count when the folder itself no longer exists.
    EXPECT_EQ(trash.getChildFile("News").getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"), 0);
}

// A collection that brings no patches says why, once: in the "Adding Patches..." notice
// while it is open, else in a notice of its own; the pool stays as it was.
TEST_F(LibraryTest, NewsCollectionThatFailsIsToldOnce)
{
    auto root = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("news-failures");
    root.deleteRecursively();
    downloads::writeZip(root.getChildFile("news/QV-G11/Readme.zip"), {{"a.txt", "a"}, {"b.txt", "b"}});
    // Sound as an archive but without any patch file, so when nothing interferes it ends in "holds
    // no patches". The cases below use it to bring about other failures, each with its own text.
    downloads::writeZip(root.getChildFile("news/QV-G11/Good.zip"), {{"a.txt", "a"}, {"b.txt", "b"}});
    downloads::writeZip(root.getChildFile("news/QV-G11/Unsafe.zip"),
                        {{"../outside.kptc", "a"}, {"inside.kptc", "b"}});
    downloads::writeDamagedZip(root.getChildFile("news/QV-G11/Damaged.zip"),
                               {{"a.kptc", "first patch"}, {"b.kptc", "second patch"}});
    downloads::writeZip(root.getChildFile("news/QV-G11/Miscounted.zip"), {{"a.kptc", "a"}, {"b.kptc", "b"}});
    // The archive holds two entries but now claims three.
    downloads::setEntryCount(root.getChildFile("news/QV-G11/Miscounted.zip"), 3);
    downloads::writeZip(root.getChildFile("news/QV-G11/Twice.zip"), {{"a.kptc", "a"}, {"a.kptc", "b"}});
    ContentServer server(root.getFullPathName().toStdString());
    ASSERT_TRUE(server.start());
    ServerConnection::getInstance().setServerAddresses(server.webRoot(), server.downloadBase());

    struct Case
    {
        // Name without ".zip"; it completes the address and is also expected in quotes in the
        // notice.
        const char* archive;
        const char* control; ///< the server's answer for the archive's path, or none
        const char* told;
        bool closeNoticeFirst = false;
        bool diskFull = false;  ///< the unpacked entries find no room
        bool overLimit = false; ///< the entries are larger than the program unpacks
    };
    // The "stop" row has to stay last, because the server is not started again after it. No file
    // is written for "Missing", so its request finds nothing.
    const Case cases[] = {
        {"Missing", nullptr, "could not be read"},
        {"Good", "fail?path=/download/news/QV-G11/Good.zip&code=403", "could not be read"},
        {"Good", "fail?path=/download/news/QV-G11/Good.zip&code=404", "could not be read"},
        {"Good", "body?path=/download/news/QV-G11/Good.zip&text=not-an-archive", "could not be read"},
        {"Readme", nullptr, "holds no patches"},
        {"Good", "stall?path=/download/news/QV-G11/Good.zip&seconds=1", "holds no patches", true},
        // The server sent an archive: refused for where an entry would go, or for the
        // disk, it is told as such, not as a refusal of the server.
        {"Unsafe", nullptr, "would be written outside its folder"},
        {"Good", nullptr, "could not be unpacked (the disk is full", false, true},
        {"Good", nullptr, "it is larger than the program accepts", false, false, true},
        {"Damaged", nullptr, "it arrived damaged"},
        {"Miscounted", nullptr, "it arrived damaged"},
        {"Twice", nullptr, "it arrived damaged"},
        {"Good", "stop", "could not be downloaded"},
    };
    // One pool and one import serve all the cases, so the final check for an empty tree covers
    // every failure together.
    PatchPoolComponent pool;
    ASSERT_TRUE(settle(pool));
    NewsArchiveImport import(&pool);
    int finished = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.archive) + " " + (c.control != nullptr ? c.control : "-"));
        if (c.control != nullptr && std::string(c.control) == "stop")
            server.stop();
        else
        {
            // Reset comes before the case's own command, so that a failure or delay set for the
            // previous case does not carry over.
            ASSERT_TRUE(server.control("reset"));
            if (c.control != nullptr)
                ASSERT_TRUE(server.control(c.control));
        }
        // The fault answers 0 only for ".txt" targets, which are the entries of "Good", and -1 for
        // any other file.
        if (c.diskFull)
            UserFileWriter::setFaultForTesting([](const juce::File& target)
                                               { return target.hasFileExtension(".txt") ? 0 : -1; });
        TransferLimits limits;
        // With a limit of 0 bytes even the one-byte entries of "Good" are too large.
        if (c.overLimit)
            limits.entryBytes = 0;
        ServerConnection::getInstance().setTransferLimits(limits);
        ASSERT_TRUE(import.start(juce::String(server.downloadBase()) + "news/QV-G11/" + c.archive + ".zip"));
        // The server holds its answer for a second in this case, so the first notice is closed
        // before the result is known and the reason must appear in a new one.
        if (c.closeNoticeFirst)
            closeNotices();
        // The count keeps growing because the import is reused, so each case waits for one more
        // than the cases before it.
        ASSERT_TRUE(pumpUntil([&] { return import.getFinishedCount() == finished + 1; }, 60000));
        UserFileWriter::setFaultForTesting(nullptr);
        ServerConnection::getInstance().setTransferLimits({});
        ++finished;
        // The finished count may rise before the notice is on screen, so the notice is waited for
        // separately.
        EXPECT_TRUE(pumpUntil([] { return !noticesShown().isEmpty(); }, 10000));
        pump(50); // a second notice would come now
        EXPECT_EQ(noticesShown().size(), 1) << noticesShown().joinIntoString(" | ").toStdString();
        EXPECT_EQ(noticesContaining(c.told), 1) << noticesShown().joinIntoString(" | ").toStdString();
        EXPECT_EQ(noticesContaining("\"" + juce::String(c.archive) + "\""), 1);
        // Open notices would be counted in the next case, which expects exactly one.
        closeNotices();
    }
    ASSERT_TRUE(settle(pool));
    EXPECT_EQ(pool.getRootTree().getNumChildren(), 0);
}
