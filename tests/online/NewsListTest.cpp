// SPDX-License-Identifier: GPL-3.0-or-later
#include "online/NewsList.h"
#include "online/ListCache.h"
#include "online/ServerConnection.h"
#include "online/ServerConstants.h"
#include "support/ContentServer.h"

#include <gtest/gtest.h>

#include <mutex>

namespace
{
/** Keeps every news tree it is handed, as the news page would. */
class NewsRecorder : public ConnectionListener
{
public:
    // The lock lets trees arrive on one thread while the test reads them on another. A ValueTree
    // is a shared handle, so what is kept is the sender's tree, not a copy of it.
    void newsTreeReceived(juce::ValueTree tree) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        trees.push_back(tree);
    }

    // Returns a copy of the vector, so the caller can go through it without the lock.
    std::vector<juce::ValueTree> received()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return trees;
    }

private:
    std::mutex mutex;
    std::vector<juce::ValueTree> trees;
};

/** "type{prop=value,...}[children]" of a tree, void values shown as "-". */
std::string shapeOf(const juce::ValueTree& tree)
{
    // Properties and children appear in the tree's own order, so the expected strings pin down
    // that order too.
    std::string text = tree.getType().toString().toStdString() + "{";
    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName(i);
        const auto value = tree.getProperty(name);
        // A void value gives "-" and an empty string gives nothing after "=", which keeps a
        // missing field apart from an empty one.
        text += (i ? "," : "") + name.toString().toStdString() + "=" +
                (value.isVoid() ? std::string("-") : value.toString().toStdString());
    }
    text += "}";
    // No brackets at all means no children, as for a section whose array is empty.
    if (tree.getNumChildren() > 0)
    {
        text += "[";
        for (int i = 0; i < tree.getNumChildren(); ++i)
            text += (i ? " " : "") + shapeOf(tree.getChild(i));
        text += "]";
    }
    return text;
}
} // namespace

TEST(NewsList, TreeFollowsTheListsShape)
{
    const struct
    {
        const char* what;
        // One model only; the loop below wraps it into a whole list.
        const char* models;
        // Ids are read as hexadecimal: "6E001000" gives 1845497856, "zz" gives 0. Only the first
        // LatestUpdate entry is used, and its url becomes defaultUrl. An empty LatestUpdate array
        // still gives one UpdateDate with void values, while a missing section, or one that is not
        // an array, gives no node.
        const char* shape;
    } cases[] = {
        {"full model",
         R"({"modelId":"6E001000","modelName":"HVB-8","LatestUpdate":[{"date":"2024-05-01","url":"u1"},{"date":"x","url":"u2"}],
             "CreatorPatches":[{"name":"Set A","url":"a.zip"},{"name":"Set B"}],"FactoryPatches":[{"name":"F","url":"f.zip"}]})",
         "ModelTree{modelid=1845497856,name=HVB-8,defaultUrl=u1}[LatestUpdate{name=LATEST "
         "UPDATE}[UpdateDate{name=2024-05-01,"
         "url=u1}] CreatorPatchesTree{name=CREATOR PATCHES}[Patch{name=Set A,url=a.zip} Patch{name=Set "
         "B,url=-}] "
         "CreatorPatchesTree{name=KEST FACTORY PATCHES}[Patch{name=F,url=f.zip}]]"},
        {"0x prefix, empty arrays",
         R"({"modelId":"0x6E001000","LatestUpdate":[],"CreatorPatches":[],"FactoryPatches":[]})",
         "ModelTree{modelid=1845497856,name=-,defaultUrl=-}[LatestUpdate{name=LATEST "
         "UPDATE}[UpdateDate{name=-,url=-}] "
         "CreatorPatchesTree{name=CREATOR PATCHES} CreatorPatchesTree{name=KEST FACTORY PATCHES}]"},
        {"no sections, odd id", R"({"modelId":"zz","modelName":"Bare","CreatorPatches":"no"})",
         "ModelTree{modelid=0,name=Bare}"},
        {"only the last eight digits count", R"({"modelId":"AB6E001A00"})",
         "ModelTree{modelid=1845500416,name=-}"},
        {"not an object", R"(7)", "ModelTree{modelid=0,name=-}"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto tree = buildNewsTree(juce::String("{\"models\":[") + c.models + "]}");
        ASSERT_EQ(tree.getNumChildren(), 1);
        EXPECT_EQ(shapeOf(tree.getChild(0)), c.shape);
        EXPECT_EQ(tree.getType().toString(), "root");
        EXPECT_EQ(tree["name"].toString(), "root");
    }
    // Text that is no list gives a bare root instead of an error; telling the two apart is left to
    // isNewsList.
    EXPECT_EQ(shapeOf(buildNewsTree("<html>Maintenance</html>")), "root{name=root}");
    EXPECT_EQ(shapeOf(buildNewsTree("{\"models\":{}}")), "root{name=root}");
    EXPECT_FALSE(isNewsList("<html>Maintenance</html>"));
    EXPECT_TRUE(isNewsList("{\"models\":[]}"));
    // Only the exact text "en" selects the English list; "EN" and "en-GB" get the Japanese one.
    EXPECT_EQ(newsListNameFor("en"), "news/QV3Newsnav_e.txt");
    for (const char* other : {"ja", "EN", "", "en-GB"})
        EXPECT_EQ(newsListNameFor(other), "news/QV3Newsnav_j.txt") << other;
}

TEST(NewsList, ServerListsReachTheListenersAndTheCache)
{
    ContentServer server(QUORVEL_SOURCE_DIR "/tools/content");
    ASSERT_TRUE(server.start());
    auto& connection = ServerConnection::getInstance();
    connection.setServerAddresses(server.webRoot(), server.downloadBase());
    connection.setRequestDeadline(30000);
    NewsRecorder recorder;
    connection.addListener(&recorder);

    // The English list goes first, which makes it trees[0] below and the Japanese one trees[1].
    for (const auto& name : {ServerConstants::newsListEnglish, ServerConstants::newsListJapanese})
    {
        SCOPED_TRACE(name);
        const auto text = connection.fetchListText(connection.getDownloadBase(), name, isNewsList);
        parseNewsList(connection, text);
        EXPECT_EQ(loadCachedText(name), text);
    }
    // The recorder is still listening here, so the count of two below also shows that empty text
    // hands on no tree.
    EXPECT_THROW(parseNewsList(connection, {}), ServerStatus);
    // The connection outlives the recorder, a local of this test, and must not keep a pointer to
    // it.
    connection.removeListener(&recorder);

    const auto trees = recorder.received();
    ASSERT_EQ(trees.size(), 2u);
    const auto tree = trees[0];
    ASSERT_EQ(tree.getNumChildren(), 4);
    // Looked up by number, 1845497856, not by the text in the list.
    const auto emulator = tree.getChildWithProperty("modelid", (int)0x6E001000);
    ASSERT_TRUE(emulator.isValid());
    EXPECT_EQ(emulator["name"].toString(), "HVB-8");
    EXPECT_TRUE(emulator["defaultUrl"].toString().endsWith("/news/HVB-8/latest_e.html"));
    EXPECT_EQ(emulator.getNumChildren(), 3);
    EXPECT_TRUE(trees[1].getChild(0)["defaultUrl"].toString().endsWith("latest_j.html"));
}
