// SPDX-License-Identifier: GPL-3.0-or-later
// The IR pool on disk: its database through adds, renames, deletes and undo, a damaged
// database, a failed save, moves that would nest groups, and drags out of the program.
#include "LibraryFixture.h"
#include "devicelink/UserFileWriter.h"
#include "library/IRPoolComponent.h"
#include "library/IRPoolDatabase.h"
#include "library/IRPoolItem.h"
#include "library/IRPropertiesComponent.h"

namespace
{
juce::File databaseFile()
{
    return getIrPoolFolder().getChildFile("IRPool.db");
}

juce::ValueTree readDatabase()
{
    juce::MemoryBlock bytes;
    databaseFile().loadFileAsData(bytes);
    return readIrPoolDatabase(bytes.getData(), bytes.getSize());
}

juce::StringArray poolWaveNames()
{
    juce::StringArray names;
    for (const auto& file : getIrPoolFolder().findChildFiles(juce::File::findFiles, false, "*.wav"))
        names.add(file.getFileName());
    names.sort(false);
    return names;
}

/** A small wave file of this name in a source folder outside the pool. */
juce::String makeWave(const juce::String& name)
{
    auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("ir-sources");
    folder.createDirectory();
    auto file = folder.getChildFile(name + ".wav");
    juce::MemoryOutputStream data;
    data.write("RIFF\x24\x00\x00\x00WAVEfmt ", 16);
    data.writeRepeatedByte(0x11, 64);
    EXPECT_TRUE(file.replaceWithData(data.getData(), data.getDataSize()));
    return file.getFullPathName();
}

IRPoolItem* findItem(juce::TreeViewItem* item, const juce::ValueTree& node)
{
    if (auto* poolItem = dynamic_cast<IRPoolItem*>(item); poolItem != nullptr && poolItem->getTree() == node)
        return poolItem;
    for (int i = 0; item != nullptr && i < item->getNumSubItems(); ++i)
        if (auto* found = findItem(item->getSubItem(i), node))
            return found;
    return nullptr;
}

/** Opens the node's parents and selects only the node's item. */
IRPoolItem* selectOnly(IRPoolComponent& pool, const juce::ValueTree& node)
{
    pool.getTreeView().clearSelectedItems();
    if (auto parent = node.getParent(); parent.isValid() && parent.getParent().isValid())
        if (auto* parentItem = findItem(pool.getRootItem(), parent))
            parentItem->setOpen(true);
    auto* item = findItem(pool.getRootItem(), node);
    if (item != nullptr)
        item->setSelected(true, true);
    return item;
}

class IRPoolTest : public LibraryTest
{
protected:
    void TearDown() override
    {
        UserFileWriter::setFaultForTesting(nullptr);
        LibraryTest::TearDown();
    }

    /** The content of the open "Rename IR" dialog, if there is one. */
    static IRPropertiesComponent* openRenameDialog()
    {
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* window =
                    dynamic_cast<juce::DialogWindow*>(juce::Desktop::getInstance().getComponent(i)))
                if (auto* content = dynamic_cast<IRPropertiesComponent*>(window->getContentComponent()))
                    return content;
        return nullptr;
    }

    static int openDialogs()
    {
        int count = 0;
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            count +=
                dynamic_cast<juce::DialogWindow*>(juce::Desktop::getInstance().getComponent(i)) != nullptr;
        return count;
    }
};
} // namespace

TEST_F(IRPoolTest, AddRenameDeleteAndUndoSurviveTheDatabaseAndANewInstance)
{
    const auto hall = makeWave("Hall"), room = makeWave("Room");
    auto* undo = getApplicationUndoManager();
    {
        IRPoolComponent pool;
        pool.setSize(300, 600);
        pool.addFiles({hall, room}, -1);

        auto saved = readDatabase();
        ASSERT_EQ(saved.getNumChildren(), 1);
        auto group = saved.getChild(0);
        EXPECT_TRUE(group.hasType("IRGroup"));
        EXPECT_EQ(group["name"].toString(), "New IR Group 1");
        EXPECT_EQ(static_cast<int>(saved["GroupCount"]), 2);
        ASSERT_EQ(group.getNumChildren(), 2);
        EXPECT_EQ(group.getChild(0)["name"].toString(), "Hall");
        EXPECT_EQ(group.getChild(1)["name"].toString(), "Room");
        EXPECT_EQ(poolWaveNames().size(), 2);

        // Renamed in its dialog; the pasted colon and question mark are dropped.
        auto hallNode = pool.getRootTree().getChild(0).getChild(0);
        const auto hallFile = hallNode["filename"].toString();
        auto* item = selectOnly(pool, hallNode);
        ASSERT_NE(item, nullptr);
        item->showRenameDialog();
        auto* dialog = openRenameDialog();
        ASSERT_NE(dialog, nullptr);
        dialog->getNameEditor().selectAll();
        dialog->getNameEditor().insertTextAtCaret("Big:Hall?");
        EXPECT_EQ(dialog->getNameEditor().getText(), "BigHall");
        EXPECT_TRUE(dialog->keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
        ASSERT_TRUE(pumpUntil([] { return openRenameDialog() == nullptr; }, 10000));
        EXPECT_EQ(readDatabase().getChild(0).getChild(0)["name"].toString(), "BigHall");
        EXPECT_EQ(readDatabase().getChild(0).getChild(0)["filename"].toString(), hallFile);
        ASSERT_TRUE(undo->undo());
        EXPECT_EQ(readDatabase().getChild(0).getChild(0)["name"].toString(), "Hall");

        // Deleting every IR of the group takes the group too; one undo brings all back.
        const auto before = readDatabase();
        const auto filesBefore = poolWaveNames();
        selectOnly(pool, pool.getRootTree().getChild(0));
        pool.deleteSelected();
        EXPECT_EQ(readDatabase().getNumChildren(), 0);
        EXPECT_TRUE(poolWaveNames().isEmpty());
        ASSERT_TRUE(undo->undo());
        EXPECT_TRUE(readDatabase().isEquivalentTo(before));
        EXPECT_EQ(poolWaveNames(), filesBefore);

        // One file joins the place of the selected IR inside the group.
        selectOnly(pool, pool.getRootTree().getChild(0).getChild(1));
        pool.addFiles({makeWave("Plate")}, -1);
        auto names = readDatabase().getChild(0);
        ASSERT_EQ(names.getNumChildren(), 3);
        EXPECT_EQ(names.getChild(1)["name"].toString(), "Plate");
        EXPECT_EQ(names.getChild(2)["name"].toString(), "Room");
    }
    IRPoolComponent again;
    EXPECT_TRUE(again.getRootTree().isEquivalentTo(readDatabase()));
    EXPECT_EQ(again.getRootTree().getChild(0).getNumChildren(), 3);
    EXPECT_EQ(poolWaveNames().size(), 3);
}

// Whatever "IRPool.db" holds that is no pool is kept aside, never written over.
TEST_F(IRPoolTest, DamagedDatabaseIsKeptAside)
{
    juce::MemoryOutputStream valid;
    makeEmptyIrPool().writeToStream(valid);
    juce::MemoryOutputStream otherRoot;
    juce::ValueTree("Something").writeToStream(otherRoot);
    const std::vector<std::pair<const char*, juce::MemoryBlock>> damaged{
        {"junk", juce::MemoryBlock("not a database at all", 21)},
        {"cut", juce::MemoryBlock(valid.getData(), valid.getDataSize() - 3)},
        {"other root", otherRoot.getMemoryBlock()},
    };
    for (const auto& [what, bytes] : damaged)
    {
        SCOPED_TRACE(what);
        getIrPoolFolder().deleteRecursively();
        getIrPoolFolder().createDirectory();
        ASSERT_TRUE(databaseFile().replaceWithData(bytes.getData(), bytes.getSize()));
        IRPoolComponent pool;
        EXPECT_EQ(pool.getRootTree().getNumChildren(), 0);
        juce::MemoryBlock kept;
        ASSERT_TRUE(getIrPoolFolder().getChildFile("IRPool.unreadable.db").loadFileAsData(kept));
        EXPECT_EQ(kept, bytes);
        pool.addFiles({makeWave("Hall")}, -1);
        EXPECT_EQ(readDatabase().getNumChildren(), 1);
    }
}

TEST_F(IRPoolTest, FailedSaveKeepsTheOldDatabaseAndIsShownOnce)
{
    IRPoolComponent pool;
    pool.addFiles({makeWave("Hall")}, -1);
    const auto before = readDatabase();
    ASSERT_EQ(before.getNumChildren(), 1);

    UserFileWriter::setFaultForTesting([](const juce::File&) { return (juce::int64)5; });
    pool.addFiles({makeWave("Room")}, -1);
    pool.addFiles({makeWave("Plate")}, -1);
    EXPECT_FALSE(pool.lastSaveSucceeded());
    EXPECT_TRUE(readDatabase().isEquivalentTo(before));
    pump(100);
    EXPECT_EQ(openDialogs(), 1);

    UserFileWriter::setFaultForTesting(nullptr);
    pool.addFiles({makeWave("Spring")}, -1);
    EXPECT_TRUE(pool.lastSaveSucceeded());
    EXPECT_EQ(readDatabase().getNumChildren(), 4);
}

// A selection of a group and a root IR dropped into another group moves only the IR.
TEST_F(IRPoolTest, GroupsNeverGoBelowTheRoot)
{
    IRPoolComponent pool;
    pool.addFiles({makeWave("A1"), makeWave("A2")}, -1);
    pool.addFiles({makeWave("B1"), makeWave("B2")}, -1);
    pool.getTreeView().clearSelectedItems();
    pool.addFiles({makeWave("Loose")}, -1);
    auto root = pool.getRootTree();
    ASSERT_EQ(root.getNumChildren(), 3);
    auto groupA = root.getChild(0), groupB = root.getChild(1), loose = root.getChild(2);

    auto* undo = getApplicationUndoManager();
    undo->beginNewTransaction();
    IRPoolItem::moveItems(pool.getTreeView(), {groupA, loose}, groupB, 0, undo);
    EXPECT_EQ(groupA.getParent(), root);
    EXPECT_EQ(loose.getParent(), groupB);
    EXPECT_EQ(groupB.getNumChildren(), 3);

    // Between root items a group moves.
    IRPoolItem::moveItems(pool.getTreeView(), {groupB}, root, 0, undo);
    EXPECT_EQ(root.indexOf(groupB), 0);
}

TEST_F(IRPoolTest, DraggedOutAsCopiesNamedAfterTheIRs)
{
    IRPoolComponent pool;
    pool.addFiles({makeWave("Hall"), makeWave("Room")}, -1);
    auto group = pool.getRootTree().getChild(0);
    const juce::DragAndDropTarget::SourceDetails details({}, nullptr, {});
    juce::StringArray files;
    bool canMove = false;

    selectOnly(pool, group.getChild(0));
    ASSERT_TRUE(pool.shouldDropFilesWhenDraggedExternally(details, files, canMove));
    EXPECT_EQ(files, juce::StringArray(getIrPoolFolder().getChildFile("Temp/Hall.wav").getFullPathName()));
    EXPECT_TRUE(juce::File(files[0]).existsAsFile());

    // A name from the database that names a path stays one file in the staging folder.
    group.getChild(0).setProperty("name", "../../Hall", nullptr);
    files.clear();
    ASSERT_TRUE(pool.shouldDropFilesWhenDraggedExternally(details, files, canMove));
    EXPECT_EQ(juce::File(files[0]).getParentDirectory(), getIrPoolFolder().getChildFile("Temp"));

    files.clear();
    selectOnly(pool, group);
    ASSERT_TRUE(pool.shouldDropFilesWhenDraggedExternally(details, files, canMove));
    const juce::File folder(files[0]);
    EXPECT_EQ(folder.getFileName(), "New IR Group 1");
    EXPECT_TRUE(folder.getChildFile("1 - .._.._Hall.wav").existsAsFile());
    EXPECT_TRUE(folder.getChildFile("2 - Room.wav").existsAsFile());
    EXPECT_TRUE(canMove);
}
