// SPDX-License-Identifier: GPL-3.0-or-later
// What the patch pool refuses from a drop or an import is told and leaves nothing: a named
// pipe under a patch file's name is not even opened, and one file that is no patch makes
// no empty group.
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
} // namespace
