// SPDX-License-Identifier: GPL-3.0-or-later
#include "LibraryFixture.h"
#include "library/PatchPoolComponent.h"
#include "library/PatchPoolDatabase.h"
#include "library/PatchPoolItem.h"

namespace
{
// Checks the patch pool both in its live tree and in what it leaves on disk: PatchPool.db and the
// .kptc files beside it. Adding and importing finish later, so tests call settle() before they
// look. The helpers here read the folder itself, which shows what the next pool would load and not
// just what the open one believes. Deleting and dragging out act on the tree view's selection,
// which selectOnly() sets beforehand.
juce::ValueTree readDatabase()
{
    juce::MemoryBlock bytes;
    getPatchPoolFolder().getChildFile("PatchPool.db").loadFileAsData(bytes);
    return readPatchPoolDatabase(bytes.getData(), bytes.getSize());
}

// Sorted, because a folder listing has no promised order and two results are compared entry by
// entry. Subfolders are not searched, so files exported to Temp do not count.
juce::StringArray poolFileNames()
{
    juce::StringArray names;
    for (const auto& file : getPatchPoolFolder().findChildFiles(juce::File::findFiles, false, "*.kptc"))
        names.add(file.getFileName());
    names.sort(false);
    return names;
}

// Nodes are matched by identity, not content, so the node must come from the pool's own
// getRootTree(); an equal one from readDatabase() is not found. Only rows that exist by now are
// searched, and with no match the selection is left empty without an error.
void selectOnly(PatchPoolComponent& pool, const juce::ValueTree& node)
{
    auto& view = pool.getTreeView();
    view.clearSelectedItems();
    // A std::function, as the lambda has to call itself for the sub-items; true ends the search at
    // the first match.
    std::function<bool(juce::TreeViewItem*)> find = [&](juce::TreeViewItem* item)
    {
        if (auto* p = dynamic_cast<PatchPoolItem*>(item); p != nullptr && p->getTree() == node)
        {
            p->setSelected(true, false);
            return true;
        }
        for (int i = 0; i < item->getNumSubItems(); ++i)
            if (find(item->getSubItem(i)))
                return true;
        return false;
    };
    find(view.getRootItem());
}
} // namespace

TEST_F(LibraryTest, ImportedGroupDeletedAndUndoneIsAsBefore)
{
    connectPedal();
    PatchPoolComponent pool;
    auto source = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("three");
    source.deleteRecursively();
    pool.importPatchFiles(writePatchFiles(source, 3), "Three", false);
    ASSERT_TRUE(settle(pool));

    const auto before = readDatabase();
    ASSERT_EQ(before.getNumChildren(), 1);
    ASSERT_EQ(before.getChild(0).getNumChildren(), 3);
    EXPECT_EQ(before.getChild(0)["name"].toString(), "Three");
    const auto filesBefore = poolFileNames();
    ASSERT_EQ(filesBefore.size(), 3);

    // Gives the deletion a transaction of its own, so that one undo takes back just that.
    getApplicationUndoManager()->beginNewTransaction();
    selectOnly(pool, pool.getRootTree().getChild(0));
    pool.deleteSelected();
    // There is no settle() here: when deleteSelected() returns, the database is saved and the
    // files are out of the pool folder.
    EXPECT_EQ(readDatabase().getNumChildren(), 0);
    EXPECT_TRUE(poolFileNames().isEmpty());

    ASSERT_TRUE(getApplicationUndoManager()->undo());
    // A tree just read from disk is never the same object as an earlier one, so == would fail;
    // isEquivalentTo() compares types, properties and children.
    EXPECT_TRUE(readDatabase().isEquivalentTo(before));
    // The files must come back under their old names, since the restored tree refers to them by
    // name.
    EXPECT_EQ(poolFileNames(), filesBefore);
    // The import left no undo step of its own, so with the deletion undone nothing more can be
    // taken back.
    EXPECT_FALSE(getApplicationUndoManager()->canUndo());
}

TEST_F(LibraryTest, OnePatchBackupIsStillABackupGroup)
{
    connectPedal();
    PatchPoolComponent pool;
    auto patch = devicePatch(0);
    pool.addPatches({&patch}, -1, true, {});
    ASSERT_TRUE(settle(pool));
    auto root = pool.getRootTree();
    ASSERT_EQ(root.getNumChildren(), 1);
    EXPECT_TRUE(root.getChild(0).hasType("PatchGroup"));
    EXPECT_EQ(static_cast<int>(root.getChild(0)["isBackup"]), 1);
    EXPECT_EQ(root.getChild(0).getNumChildren(), 1);

    // Not a backup: the one patch goes straight under the root.
    pool.getTreeView().clearSelectedItems();
    pool.addPatches({&patch}, -1, false, {});
    ASSERT_TRUE(settle(pool));
    // The backup group holds index 0, so the single patch added after it is child 1.
    EXPECT_TRUE(pool.getRootTree().getChild(1).hasType("Patch"));
}

TEST_F(LibraryTest, LegacyPoolImportedOnceAndOnlyImportedFilesRemoved)
{
    connectPedal();
    const auto legacy = getLegacyPatchPoolPath();
    // The old layout has three sources: a folder under PatchGroup becomes a group, one under
    // PatchBackup a group marked as backup, and a loose file a patch straight under the root.
    writePatchFiles(legacy.getChildFile("PatchGroup").getChildFile("Leads"), 2);
    writePatchFiles(legacy.getChildFile("PatchBackup").getChildFile("Saved"), 3, 4);
    writePatchFiles(legacy, 1, 8);
    // Lies in a folder the import does not read, so it must outlive the removal of what was
    // imported.
    const auto unrelated = legacy.getChildFile("notes").getChildFile("keep.txt");
    unrelated.getParentDirectory().createDirectory();
    unrelated.replaceWithText("mine");

    {
        // Making the pool is enough to start the legacy import. The block ends its life before a
        // second pool opens the same folder.
        PatchPoolComponent pool;
        ASSERT_TRUE(settle(pool));
        auto root = pool.getRootTree();
        ASSERT_EQ(root.getNumChildren(), 3);
        EXPECT_EQ(root.getChild(0)["name"].toString(), "Leads");
        EXPECT_EQ(root.getChild(0).getNumChildren(), 2);
        EXPECT_EQ(root.getChild(1)["name"].toString(), "Saved");
        EXPECT_EQ(static_cast<int>(root.getChild(1)["isBackup"]), 1);
        EXPECT_TRUE(root.getChild(2).hasType("Patch"));
        EXPECT_FALSE(getApplicationUndoManager()->canUndo());
    }
    EXPECT_FALSE(legacy.getChildFile("PatchGroup").exists());
    EXPECT_FALSE(legacy.getChildFile("PatchBackup").exists());
    EXPECT_TRUE(unrelated.existsAsFile());
    // Counts only files directly in the old folder: the loose patch is gone, and keep.txt sits one
    // level down.
    EXPECT_EQ(legacy.getNumberOfChildFiles(juce::File::findFiles), 0);

    PatchPoolComponent again;
    ASSERT_TRUE(settle(again));
    // These three come from the saved database; a second import on top of them would make more.
    EXPECT_EQ(again.getRootTree().getNumChildren(), 3);
}

TEST_F(LibraryTest, ClosedGroupChangedWhileClosedShowsItsPatchesWhenOpened)
{
    PatchPoolComponent pool;
    auto root = pool.getRootTree();
    juce::ValueTree group("PatchGroup");
    group.setProperty("name", "G", nullptr);
    juce::ValueTree first("Patch");
    first.setProperty("name", "A", nullptr);
    group.addChild(first, -1, nullptr);
    root.addChild(group, -1, nullptr);

    // Opening once builds the row for A. That row must not be taken as the full set later, when B
    // has been added to the closed group.
    auto* item = pool.getTreeView().getRootItem()->getSubItem(0);
    ASSERT_NE(item, nullptr);
    item->setOpen(true);
    EXPECT_EQ(item->getNumSubItems(), 1);
    item->setOpen(false);
    juce::ValueTree second("Patch");
    second.setProperty("name", "B", nullptr);
    group.addChild(second, -1, nullptr);
    // The item is closed already; closing it again must not lose track of the change, so the next
    // opening shows 2 rows and not the old 1.
    item->setOpen(false);
    item->setOpen(true);
    EXPECT_EQ(item->getNumSubItems(), 2);
}

TEST_F(LibraryTest, DatabaseLoaderKeepsOnlyWhatAPoolHolds)
{
    EXPECT_FALSE(readPatchPoolDatabase("junk bytes", 10).isValid());
    // An empty memory block hands over just this, so readDatabase() yields an invalid tree when
    // there is no database file.
    EXPECT_FALSE(readPatchPoolDatabase(nullptr, 0).isValid());

    // A well-formed tree is still refused when its root is of another type.
    juce::ValueTree other("Something");
    juce::MemoryOutputStream otherBytes;
    other.writeToStream(otherBytes);
    EXPECT_FALSE(readPatchPoolDatabase(otherBytes.getData(), otherBytes.getDataSize()).isValid());

    auto pool = makeEmptyPatchPool();
    juce::ValueTree group("PatchGroup");
    group.addChild(juce::ValueTree("PatchGroup"), -1, nullptr); // groups do not nest
    group.addChild(juce::ValueTree("Patch"), -1, nullptr);
    pool.addChild(group, -1, nullptr);
    pool.addChild(juce::ValueTree("Stray"), -1, nullptr);
    juce::MemoryOutputStream bytes;
    pool.writeToStream(bytes);
    auto read = readPatchPoolDatabase(bytes.getData(), bytes.getDataSize());
    ASSERT_TRUE(read.isValid());
    // Wrong nodes are dropped one by one and the rest is kept: of the root's group and Stray the
    // group stays, and of that group's two children only the Patch.
    ASSERT_EQ(read.getNumChildren(), 1);
    ASSERT_EQ(read.getChild(0).getNumChildren(), 1);
    EXPECT_TRUE(read.getChild(0).getChild(0).hasType("Patch"));

    // An unreadable database is kept aside and the pool starts empty.
    getPatchPoolFolder().createDirectory();
    // Has to be in place before the pool is made, which then finds it on loading.
    getPatchPoolFolder().getChildFile("PatchPool.db").replaceWithText("not a tree");
    PatchPoolComponent component;
    EXPECT_TRUE(component.getRootTree().isValid());
    EXPECT_TRUE(getPatchPoolFolder().getChildFile("PatchPool.unreadable.db").existsAsFile());
}

TEST_F(LibraryTest, NamesBecomeOnePlainFileNameInsideTheFolder)
{
    const struct
    {
        const char* name;
        // Separators and the colon turn into underscores. A name that is empty or has only dots
        // and blanks gets one in front, so ".." becomes "_.."; "..\..\x" has a letter as well and
        // only its separators change.
        const char* legal;
    } cases[] = {{"Lead", "Lead"},         {".", "_."},    {"..", "_.."},  {"", "_"}, {"a/b", "a_b"},
                 {"..\\..\\x", ".._.._x"}, {"C:x", "C_x"}, {" . ", "_ . "}};
    for (const auto& c : cases)
        EXPECT_EQ(makeLegalFileName(c.name), juce::String(c.legal)) << c.name;

    const auto folder = getPatchPoolFolder();
    // Where makeLegalFileName() mends a name, getFileInFolder() refuses it with an empty File,
    // which a caller has to check for. The backslash is refused on systems where it is no
    // separator, too.
    for (const char* bad : {"", ".", "..", "../PatchPool.db", "a/b", "..\\x"})
        EXPECT_EQ(getFileInFolder(folder, bad), juce::File()) << bad;
    EXPECT_EQ(getFileInFolder(folder, "x.kptc"), folder.getChildFile("x.kptc"));
}

TEST_F(LibraryTest, DragOutOfDotNamedGroupStaysInTheExportFolder)
{
    connectPedal();
    PatchPoolComponent pool;
    auto a = devicePatch(0), b = devicePatch(1);
    // Used unchanged as a folder name, ".." below Temp would lead back to the pool folder itself.
    pool.addPatches({&a, &b}, -1, false, "..");
    ASSERT_TRUE(settle(pool));
    selectOnly(pool, pool.getRootTree().getChild(0));
    juce::StringArray files;
    bool canMove = false;
    // The source component is null: what is dragged out comes from the selection.
    const juce::DragAndDropTarget::SourceDetails details("PatchPoolGroup", nullptr, {});
    ASSERT_TRUE(pool.shouldDropFilesWhenDraggedExternally(details, files, canMove));
    ASSERT_EQ(files.size(), 1);
    const juce::File folder(files[0]);
    EXPECT_EQ(folder.getParentDirectory(), getPatchPoolFolder().getChildFile("Temp"));
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFiles, "*.kptc"), 2);
    // The database lies in the folder that Temp/.. would mean, so it must still be there after the
    // export.
    EXPECT_TRUE(getPatchPoolFolder().getChildFile("PatchPool.db").existsAsFile());
}

TEST_F(LibraryTest, FuzzSeedsAreReadablePools)
{
    // Read from the source tree, so the test needs the sources at the path given at build time.
    const auto seeds = juce::File(QUORVEL_SOURCE_DIR).getChildFile("fuzz/corpus/patch_pool_db");
    juce::MemoryBlock bytes;
    ASSERT_TRUE(seeds.getChildFile("pool_with_group").loadFileAsData(bytes));
    auto tree = readPatchPoolDatabase(bytes.getData(), bytes.getSize());
    // A seed the loader refuses would only lead the fuzzer into the refusal, so a change to the
    // format or the loader's rules may call for a new seed.
    ASSERT_TRUE(tree.isValid());
    EXPECT_EQ(tree.getNumChildren(), 2);
    EXPECT_EQ(tree.getChild(0).getNumChildren(), 2);
}
