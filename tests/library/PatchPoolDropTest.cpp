// SPDX-License-Identifier: GPL-3.0-or-later
// What the patch pool refuses from a drop or an import is told and leaves nothing: a named
// pipe under a patch file's name is not even opened, and one file that is no patch makes
// no empty group. Nor is a pipe that took a pool file's place opened when it is dragged out.
#include "PoolSafetyFixture.h"
#include "support/UnopenedPipe.h"

using namespace poolsafety;

namespace
{
TEST_F(PoolSafetyTest, ARefusedPatchFileIsToldAndAddsNothing)
{
    const auto sources =
        juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("pool-refused");
    ASSERT_TRUE(sources.createDirectory());
    UnopenedPipe pipe(sources.getChildFile("Pipe.kptc"));
    ASSERT_TRUE(pipe.wasMade());
    const auto junk = sources.getChildFile("Junk.kptc");
    ASSERT_TRUE(junk.replaceWithText("no patch in here"));

    PatchPoolComponent pool;
    pool.ensureLoaded();
    const struct
    {
        const char* what;
        juce::String path;
        bool dropped; ///< on the pool's root item, else imported
    } cases[] = {
        {"a named pipe dropped", pipe.path(), true},
        {"a named pipe imported", pipe.path(), false},
        {"a file that is no patch dropped", junk.getFullPathName(), true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (c.dropped)
            pool.getTreeView().getRootItem()->filesDropped({c.path}, 0);
        else
            pool.importPatchFiles({c.path}, {}, false, {});
        EXPECT_TRUE(pumpUntil([] { return !noticesShown().isEmpty(); }, 10000));
        ASSERT_TRUE(settle(pool));
        EXPECT_EQ(noticesShown().joinIntoString(" | "),
                  "The patch file could not be imported (empty, cut, too large or not a patch).");
        EXPECT_EQ(pool.getRootTree().getNumChildren(), 0);
        EXPECT_EQ(getPatchPoolFolder().getNumberOfChildFiles(juce::File::findFiles, "*.kptc"), 0);
        closeNotices();
    }
    EXPECT_FALSE(pipe.wasOpened());
    sources.deleteRecursively();
}

TEST_F(PoolSafetyTest, APipeInAPoolFilesPlaceIsNotOpenedWhenDraggedOut)
{
    connectPedal();
    PatchPoolComponent pool;
    auto records = firstPatches(2);
    pool.addPatches(pointersTo(records), -1, false, "Two");
    ASSERT_TRUE(settle(pool));
    auto group = pool.getRootTree().getChild(0);
    UnopenedPipe pipe(getPoolPatchFile(pool.getPoolFolder(), group.getChild(1)["filename"]));
    ASSERT_TRUE(pipe.wasMade());
    selectOnly(pool, group);
    juce::StringArray files;
    bool canMove = false;
    const juce::DragAndDropTarget::SourceDetails details({}, nullptr, {});
    ASSERT_TRUE(pool.shouldDropFilesWhenDraggedExternally(details, files, canMove));
    EXPECT_EQ(juce::File(files[0]).getNumberOfChildFiles(juce::File::findFiles), 1);
    EXPECT_TRUE(pumpUntil(
        [&] { return noticesContaining("1 of 2 patch files could not be copied for the drag") == 1; }, 10000))
        << noticesShown().joinIntoString(" | ");
    EXPECT_FALSE(pipe.wasOpened());
}
} // namespace
