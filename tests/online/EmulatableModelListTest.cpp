// SPDX-License-Identifier: GPL-3.0-or-later
#include "online/EmulatableModelList.h"
#include "OnlineTestFiles.h"
#include "online/EmulatableModelReading.h"
#include "online/ListCache.h"
#include "online/ServerConnection.h"
#include "support/ContentServer.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
// Tests the list of emulatable models, from reading its text to copying each model's picture,
// identity data and initial patches into the cache. The fixture serves a temporary copy of the
// committed content and starts each test with an empty cache folder. Tests then change served
// files or make the server fail, fetch again, and compare the offered models and cached bytes with
// what was served. A model whose files fail stays in the list but is no longer offered, which is
// why many checks look at both.
const std::string listName = "EmulatableModel7_1.lst";
const std::vector<std::string> modelNames = {"QV-G9", "QV-G11", "QV-B11"};

// Makes five blocks of 40 bytes, 200 in all. For "QV-G11" the name takes 6 bytes and " patch 0"
// takes 8, so 26 zero bytes follow. A name may have at most 32 characters, or the unsigned padding
// length would wrap around.
std::string patchesOf(const std::string& name)
{
    std::string bytes;
    for (int i = 0; i < 5; ++i)
        bytes += (name + " patch " + std::to_string(i)).append(40 - name.size() - 8, '\0');
    return bytes;
}

/** A zip archive holding the named entries, built with the framework's zip writer. */
std::string zipOf(const std::vector<std::pair<std::string, std::string>>& entries, int level = 9)
{
    juce::ZipFile::Builder builder;
    for (const auto& [name, bytes] : entries)
        builder.addEntry(new juce::MemoryInputStream(bytes.data(), bytes.size(), true), level,
                         juce::String(name), juce::Time::getCurrentTime());
    juce::MemoryOutputStream out;
    builder.writeToStream(out, nullptr);
    return std::string(static_cast<const char*>(out.getData()), out.getDataSize());
}

// Values go into the JSON as they are, without escaping. A caller that wants a backslash in a
// value has to write the JSON escape itself.
std::string entry(const std::string& id, const std::string& name, const std::string& jpeg,
                  const std::string& identity, const std::string& allPatch)
{
    return "{\"modelId\":\"" + id + "\",\"modelName\":\"" + name + "\",\"jpegImage\":\"" + jpeg +
           "\",\"identityInfo\":\"" + identity + "\",\"allPatch\":\"" + allPatch + "\"}";
}

// Entries are joined unchanged, so a test can also pass something that isn't an object, such as a
// bare number.
std::string listOf(const std::vector<std::string>& entries)
{
    std::string text = "{\"models\":[";
    for (size_t i = 0; i < entries.size(); ++i)
        text += (i ? "," : "") + entries[i];
    return text + "]}";
}

/** The committed emulation fixtures, with their addresses moved to the test's server,
    plus each model's picture and initial-patch archive. */
class EmulatableModels : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // This yields a path that doesn't exist yet; the copy below creates the directory.
        content = juce::File::createTempFile("content");
        ASSERT_TRUE(juce::File(QUORVEL_SOURCE_DIR "/tools/content").copyDirectoryTo(content));
        server = std::make_unique<ContentServer>(content.getFullPathName().toStdString());
        ASSERT_TRUE(server->start());
        // Has to follow start(), as the addresses contain the port the server was given. The
        // connection is shared by the tests, so address, deadline and status are set anew each
        // time.
        connection.setServerAddresses(server->webRoot(), server->downloadBase());
        connection.setRequestDeadline(30000);
        connection.setStatus(ServerStatusUnknown);
        testCacheFolder().deleteRecursively();

        auto listFile = content.getChildFile("HVB/" + listName);
        // The committed list names a fixed port. Files are fetched from the configured address
        // only, so without this change no model would become available.
        listFile.replaceWithText(
            listFile.loadFileAsString().replace("http://127.0.0.1:8765/download/", server->downloadBase()));
        for (const auto& name : modelNames)
        {
            // The model's name is part of the content, so a picture stored under the wrong model
            // is noticed.
            writeBytes(hvb(name + ".jpg"), "\xff\xd8 picture of " + name);
            writeBytes(hvb(name + "_AllPatch.zip"), zipOf({{name + "_AllPatch.bin", patchesOf(name)}}));
        }
    }

    void TearDown() override
    {
        // The server goes first, so that it no longer serves the folder while that is deleted.
        server.reset();
        content.deleteRecursively();
    }

    juce::File hvb(const std::string& name) const { return content.getChildFile("HVB/" + name); }
    std::string url(const std::string& name) const { return server->downloadBase() + "HVB/" + name; }
    // Reads the client's copy from the cache, whereas hvb() names the file on the server's side
    // and url() its address.
    static std::string cached(const std::string& name)
    {
        return readBytes(testCacheFolder().getChildFile(name));
    }

    // Keeps the order of the models, so comparing with modelNames checks the order as well.
    static std::vector<std::string> namesOf(const std::vector<EmulatableModel*>& models)
    {
        std::vector<std::string> names;
        for (auto* m : models)
            names.push_back(m->modelName);
        return names;
    }

    ServerConnection& connection = ServerConnection::getInstance();
    EmulatableModelList list{connection};
    juce::File content;
    std::unique_ptr<ContentServer> server;
};
} // namespace

TEST(EmulatableModelReading, EntriesAndDerivedNames)
{
    const auto records = readEmulatableModelList(juce::String(listOf({
        entry("6E000C00", "QV-G9", "http://h/p/G9.jpg", "http://h/p/G9.ksp", "http://h/p/G9_All.zip"),
        entry("  0x6e001a00", "QV G11", "a.jpg", "b.ksp", "http://h/p/NoExtension"),
        entry("6E001A00zz", "Twin", "c.jpg", "d.ksp", "x\\\\y\\\\Win.v2.zip/"),
        entry("zz", "NoId", "e.jpg", "f.ksp", "g.zip"),
        entry("1FFFFFFFF", "TooBig", "e.jpg", "f.ksp", "g.zip"),
        "{\"modelId\":\"6E001900\"}",
        "42",
    })));
    // Four of seven entries remain. "zz", the 33-bit id and the bare 42 are dropped, while
    // "6E001A00zz" is read up to its first character that isn't a hex digit.
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].modelId, 0x6E000C00u);
    EXPECT_EQ(records[0].identityInfo, "http://h/p/G9.ksp");
    // The local name is the last segment of the archive's address with its last extension replaced
    // by .bin. So "Win.v2.zip/" loses the slash and .zip and becomes "Win.v2.bin", and a name
    // without an extension just gains one.
    EXPECT_EQ(records[0].localAllPatchName, "G9_All.bin");
    EXPECT_TRUE(records[0].available);
    EXPECT_EQ(records[1].modelId, 0x6E001A00u);
    EXPECT_EQ(records[1].localAllPatchName, "NoExtension.bin");
    EXPECT_EQ(records[2].modelId, 0x6E001A00u); // same id: both kept
    EXPECT_EQ(records[2].localAllPatchName, "Win.v2.bin");
    EXPECT_EQ(records[3].modelName, ""); // missing keys read as empty texts
    EXPECT_EQ(records[3].allPatch, "");

    EXPECT_TRUE(readEmulatableModelList("not json").empty());
    EXPECT_TRUE(readEmulatableModelList("{\"models\":{}}").empty());
    EXPECT_FALSE(isEmulatableModelList("<html>Maintenance</html>"));
    EXPECT_FALSE(isEmulatableModelList("{\"models\":3}"));
    // An empty list is still a list; this is what separates it from an error page, which also
    // yields no records.
    EXPECT_TRUE(isEmulatableModelList("{\"models\":[]}"));
}

TEST(EmulatableModelReading, NamesThatWouldLeaveTheirFolderAreRefused)
{
    const std::string good = "http://h/HVB/ok";
    // Each of the first six has exactly one bad field, so its refusal can be put down to that
    // field: two names, a picture, an identity file and two archives. The seventh shows that the
    // good addresses pass.
    const std::vector<std::string> hostile = {
        entry("6E000001", "../../evil", good + ".jpg", good + ".ksp", good + ".zip"),
        entry("6E000002", "a/b", good + ".jpg", good + ".ksp", good + ".zip"),
        entry("6E000003", "Fine", "http://h/..", good + ".ksp", good + ".zip"),
        entry("6E000004", "Fine", good + ".jpg", "http://h/.hidden", good + ".zip"),
        entry("6E000005", "Fine", good + ".jpg", good + ".ksp", "http://h/..zip"),
        entry("6E000006", "Fine", good + ".jpg", good + ".ksp", "http://h/a b.zip"),
        entry("6E000007", "Fine", good + ".jpg", good + ".ksp", good + ".zip"),
    };
    std::vector<std::string> refused;
    const auto records = readEmulatableModelList(juce::String(listOf(hostile)), &refused);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].modelId, 0x6E000007u);
    EXPECT_EQ(refused.size(), 6u);
}

TEST_F(EmulatableModels, FetchCopiesEveryModelsFilesIntoTheCache)
{
    ASSERT_TRUE(list.fetchListAsync().get());
    EXPECT_EQ(namesOf(list.getEmulatableModels()), modelNames);
    // The cached list is one byte longer than the served one, as it is stored with a closing zero
    // byte.
    EXPECT_EQ(cached(listName), readBytes(hvb(listName)) + '\0');
    for (const auto& name : modelNames)
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(cached(name + ".jpg"), readBytes(hvb(name + ".jpg")));
        EXPECT_EQ(cached(name + "_MODEL.ksp"), readBytes(hvb(name + "_MODEL.ksp")));
        // The cache holds the unpacked patch file, not the archive.
        EXPECT_EQ(cached(name + "_AllPatch.bin"), patchesOf(name));
    }
    auto* g9 = list.findEmulatableModelById(0x6E000C00);
    ASSERT_NE(g9, nullptr);
    EXPECT_EQ(g9->localAllPatchName, "QV-G9_AllPatch.bin");

    // A second read keeps the picture it has, fetches the identity data again, and
    // hands back the same records.
    const auto paths = server->requestedPaths().size();
    ASSERT_TRUE(list.fetchEmulatableModels());
    EXPECT_EQ(list.findEmulatableModelById(0x6E000C00), g9);
    auto log = server->requestedPaths();
    log.erase(log.begin(), log.begin() + (long)paths);
    EXPECT_EQ(std::count(log.begin(), log.end(), "/download/HVB/QV-G9.jpg"), 0);
    EXPECT_EQ(std::count(log.begin(), log.end(), "/download/HVB/QV-G9_MODEL.ksp"), 1);
}

TEST_F(EmulatableModels, AModelWhoseFilesFailIsKeptButNotOffered)
{
    ASSERT_TRUE(list.fetchEmulatableModels()); // good copies of everything first
    const auto goodPatches = cached("QV-G11_AllPatch.bin");
    const auto goodIdentity = cached("QV-B11_MODEL.ksp");

    // A picture in the cache isn't requested again, so without this deletion the 404 would never
    // be met and the model would stay available.
    testCacheFolder().getChildFile("QV-G9.jpg").deleteFile();
    ASSERT_TRUE(server->control("fail?path=/download/HVB/QV-G9.jpg&code=404"));
    // A cut-off archive and a server error must not replace the good copies.
    const auto archive = readBytes(hvb("QV-G11_AllPatch.zip"));
    // A zip archive has its directory at the end, so the first half can't be opened as an archive.
    writeBytes(hvb("QV-G11_AllPatch.zip"), archive.substr(0, archive.size() / 2));
    ASSERT_TRUE(server->control("fail?path=/download/HVB/QV-B11_MODEL.ksp&code=500"));

    // The result speaks for the list, not for the files: it is true although each of the three
    // models fails on a different file.
    ASSERT_TRUE(list.fetchEmulatableModels());
    EXPECT_TRUE(namesOf(list.getEmulatableModels()).empty());
    for (uint32_t id : {0x6E000C00u, 0x6E001A00u, 0x6E001900u})
    {
        auto* model = list.findEmulatableModelById(id);
        ASSERT_NE(model, nullptr);
        EXPECT_FALSE(model->available);
    }
    EXPECT_EQ(cached("QV-G11_AllPatch.bin"), goodPatches);
    EXPECT_EQ(cached("QV-B11_MODEL.ksp"), goodIdentity);

    // Reading the list again makes the models available again once their files come.
    ASSERT_TRUE(server->control("reset"));
    // The reset ends the forced server errors but doesn't touch the served files, so the whole
    // archive has to be put back by hand.
    writeBytes(hvb("QV-G11_AllPatch.zip"), archive);
    ASSERT_TRUE(list.fetchEmulatableModels());
    EXPECT_EQ(namesOf(list.getEmulatableModels()), modelNames);
}

TEST_F(EmulatableModels, ArchivesThatAreNotOnePatchFileAreRefused)
{
    // Three bodies that the server delivers successfully, so the refusal has to come from looking
    // at the content and not from the reply's status.
    const struct
    {
        const char* what;
        std::string archive;
    } cases[] = {
        {"error page", "<html><body>Not here</body></html>"},
        {"two entries", zipOf({{"a.bin", "one"}, {"b.bin", "two"}})},
        {"empty file", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        writeBytes(hvb("QV-G9_AllPatch.zip"), c.archive);
        ASSERT_TRUE(list.fetchEmulatableModels());
        auto* g9 = list.findEmulatableModelById(0x6E000C00);
        ASSERT_NE(g9, nullptr);
        EXPECT_FALSE(g9->available);
        // The failure stays with its own model; the other two are still offered.
        EXPECT_EQ(namesOf(list.getEmulatableModels()), (std::vector<std::string>{"QV-G11", "QV-B11"}));
        // SetUp emptied the cache and no case here succeeds, so a file by this name could only
        // come from a refused archive.
        EXPECT_FALSE(testCacheFolder().getChildFile("QV-G9_AllPatch.bin").exists());
    }
    // Nothing half-written is left beside the entries.
    for (const auto& file : testCacheFolder().findChildFiles(juce::File::findFiles, false, "*_temp*"))
        ADD_FAILURE() << file.getFullPathName();
}

TEST_F(EmulatableModels, AddressesElsewhereAreNotFetched)
{
    // The same server under another name: reachable, but not the configured address.
    const auto elsewhere = "http://localhost:" + std::to_string(server->getPort()) + "/download/HVB/";
    // Only the identity file lies at the other address. Picture and patches are fetchable, so the
    // model's absence from the offer is due to that one address.
    writeBytes(hvb(listName), listOf({entry("6E000C00", "QV-G9", url("QV-G9.jpg"),
                                            elsewhere + "QV-G9_MODEL.ksp", url("QV-G9_AllPatch.zip"))}));
    ASSERT_TRUE(list.fetchEmulatableModels());
    ASSERT_EQ(list.getAllModels().size(), 1u);
    EXPECT_TRUE(list.getEmulatableModels().empty());
    EXPECT_FALSE(testCacheFolder().getChildFile("QV-G9_MODEL.ksp").exists());
}

TEST_F(EmulatableModels, OfflineTheCachedListIsOfferedWhole)
{
    // A separate list object fills the cache, so that the fixture's own list starts without
    // records and can get them from the cached text alone.
    EmulatableModelList first{connection};
    ASSERT_TRUE(first.fetchEmulatableModels());
    ASSERT_TRUE(server->control("fail?path=/download/HVB/QV-G9.jpg&code=404"));
    server->stop();

    // Without the server no file is fetched, so every cached record is offered.
    ASSERT_TRUE(list.fetchListAsync().get());
    EXPECT_EQ(namesOf(list.getEmulatableModels()), modelNames);

    testCacheFolder().getChildFile(listName).deleteFile();
    EmulatableModelList empty{connection};
    // With neither a server nor a cached list there is nothing to fall back to, so the result is
    // false and no models appear.
    EXPECT_FALSE(empty.fetchListAsync().get());
    EXPECT_TRUE(empty.getAllModels().empty());
}

TEST_F(EmulatableModels, AnEmptyOrMissingListLeavesTheOldOne)
{
    ASSERT_TRUE(list.fetchEmulatableModels());
    const auto before = cached(listName);

    writeBytes(hvb(listName), "");
    // An empty reply counts as a failure just as the 404 below does, and neither may replace the
    // records or the cached list.
    EXPECT_FALSE(list.fetchEmulatableModels());
    ASSERT_TRUE(server->control("fail?path=/download/HVB/" + listName + "&code=404"));
    EXPECT_FALSE(list.fetchEmulatableModels());
    EXPECT_EQ(namesOf(list.getEmulatableModels()), modelNames);
    EXPECT_EQ(cached(listName), before);

    EXPECT_THROW(list.parseEmulatableModelList(""), ServerStatus);
    // The throw comes before the old records are given up, so all three are still there.
    EXPECT_EQ(list.getAllModels().size(), 3u);
    // A lone zero byte is what an empty list looks like in the cache, because of the closing byte,
    // so loading it must fail like empty text.
    writeBytes(testCacheFolder().getChildFile(listName), std::string(1, '\0'));
    EXPECT_FALSE(list.loadEmulatableModelsFromCache());
}
