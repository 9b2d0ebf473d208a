// SPDX-License-Identifier: GPL-3.0-or-later
#include "DownloadTestSupport.h"
#include "device/PatchData.h"
#include "device/PatchRecord.h"
#include "online/Downloads.h"

#include <gtest/gtest.h>

using namespace downloads;

namespace
{
using NewsCollections = ServedFolder;

// The content the README's command serves: every patch collection its news lists link
// downloads, unpacks and holds patches that read.
TEST_F(NewsCollections, EveryCollectionTheNewsListsLinkIsServedAsPatches)
{
    ASSERT_TRUE(juce::File(QUORVEL_SOURCE_DIR "/tools/content").copyDirectoryTo(root));
    ASSERT_TRUE(makeContentFixtures(root, url(""), false, "News"));
    // Lies inside the copied folder, so it goes away together with it.
    const auto unpacked = root.getChildFile("unpacked");
    int collections = 0;
    for (const auto* list : {"QV3Newsnav_e.txt", "QV3Newsnav_j.txt"})
    {
        const auto news = juce::JSON::parse(root.getChildFile("news").getChildFile(list));
        ASSERT_TRUE(news.isObject()) << list;
        // Every model in the lists must hold both sections as arrays, empty if need be, because
        // the loop dereferences what getArray returns.
        for (const auto& model : *news["models"].getArray())
            for (const auto* section : {"CreatorPatches", "FactoryPatches"})
                for (const auto& entry : *model[section].getArray())
                {
                    const juce::URL address(entry["url"].toString());
                    // Keeps only what follows "download/", so an address ending in
                    // "download/HVB/x.zip" is fetched as "HVB/x.zip" from the test's own server
                    // instead of the host the list names.
                    const auto path = address.getSubPath().fromFirstOccurrenceOf("download/", false, false);
                    SCOPED_TRACE(path.toStdString());
                    // Counted before use, the number also names a fresh folder, so a collection
                    // linked from both lists never unpacks over its first copy.
                    ++collections;
                    const auto folder = unpacked.getChildFile(juce::String(collections));
                    ASSERT_TRUE(folder.createDirectory());
                    juce::Array<juce::File> files;
                    // If the download throws, files stays empty and the next check fails as well.
                    EXPECT_NO_THROW(files = downloadAndUnzip(connection, url(path.toStdString()),
                                                             folder.getFullPathName().toStdString()));
                    EXPECT_FALSE(files.isEmpty());
                    for (const auto& file : files)
                    {
                        PatchRecord record;
                        EXPECT_TRUE(file.hasFileExtension(".kptc") && readPatchFile(file, record, true))
                            << file.getFileName();
                    }
                }
    }
    // Without a minimum, lists with no entries would pass, as the loops would check nothing.
    EXPECT_GE(collections, 8);
}
} // namespace
