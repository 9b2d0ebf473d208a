// SPDX-License-Identifier: GPL-3.0-or-later
// The IR pool on disk: its database through adds, renames, deletes and undo, a damaged
// database, a failed save, moves that would nest groups, and drags out of the program.
#include "IRPoolFixture.h"
#include "devicelink/UserFileWriter.h"
#include "library/IRPoolComponent.h"
#include "library/IRPoolDatabase.h"
#include "library/IRPoolItem.h"
#include "library/IRPropertiesComponent.h"
#include "support/UnopenedPipe.h"

using namespace irpool;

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
        const auto aside = getIrPoolFolder().getChildFile("IRPool.unreadable.db");
        ASSERT_TRUE(aside.loadFileAsData(kept));
        EXPECT_EQ(kept, bytes);
        EXPECT_TRUE(pumpUntil([&] { return noticesContaining(aside.getFullPathName()) == 1; }, 10000));
        closeNotices();
        pool.addFiles({makeWave("Hall")}, -1);
        EXPECT_EQ(readDatabase().getNumChildren(), 1);
    }
}

// A damaged database that can be neither moved nor copied aside is never written over.
TEST_F(IRPoolTest, DamagedDatabaseThatCannotBeKeptIsNotWrittenOver)
{
    getIrPoolFolder().createDirectory();
    ASSERT_TRUE(databaseFile().replaceWithText("damaged"));
    setPoolFileMoveFaultForTesting([](const juce::File& source) { return source == databaseFile(); });
    UserFileWriter::setFaultForTesting(
        [](const juce::File& target)
        { return target.getFileName().startsWith("IRPool.unreadable") ? 0 : -1; });
    IRPoolComponent pool;
    EXPECT_TRUE(pumpUntil([&] { return noticesContaining("nor kept under another name") == 1; }, 10000));
    pool.addFiles({makeWave("Hall")}, -1);
    EXPECT_EQ(databaseFile().loadFileAsString(), "damaged");
    EXPECT_FALSE(pool.lastSaveSucceeded());
}

// Each action that could not be saved is told, once; the old database stays whole.
TEST_F(IRPoolTest, EachActionThatIsNotSavedIsToldOnce)
{
    IRPoolComponent pool;
    pool.addFiles({makeWave("Hall")}, -1);
    const auto before = readDatabase();
    ASSERT_EQ(before.getNumChildren(), 1);

    UserFileWriter::setFaultForTesting([](const juce::File& target)
                                       { return target.getFileName() == "IRPool.db" ? 5 : -1; });
    // One action that saves several times is told once.
    pool.addFiles({makeWave("Room")}, -1);
    pool.serialize();
    EXPECT_TRUE(pumpUntil([&] { return noticesContaining("could not be saved") == 1; }, 10000));
    pump(100);
    EXPECT_EQ(noticesContaining("could not be saved"), 1);
    EXPECT_FALSE(pool.lastSaveSucceeded());
    // A later action, a rename, is told again.
    pool.getRootTree().getChild(0).setProperty("name", "Big Hall", getApplicationUndoManager());
    EXPECT_TRUE(pumpUntil([&] { return noticesContaining("could not be saved") == 2; }, 10000));
    EXPECT_TRUE(readDatabase().isEquivalentTo(before));
    EXPECT_EQ(getIrPoolFolder().getNumberOfChildFiles(juce::File::findFiles, "*.tmp"), 0);

    UserFileWriter::setFaultForTesting(nullptr);
    pool.addFiles({makeWave("Spring")}, -1);
    EXPECT_TRUE(pool.lastSaveSucceeded());
    EXPECT_TRUE(readDatabase().isEquivalentTo(pool.getRootTree()));
    EXPECT_EQ(readDatabase().getNumChildren(), 3);
}

// The Edit menu's Undo and Redo reach the database, and Redo brings the copies back.
TEST_F(IRPoolTest, UndoAndRedoOfTheApplicationSaveThePoolAndKeepItsFiles)
{
    auto* undo = getApplicationUndoManager();
    {
        IRPoolComponent pool;
        pool.addFiles({makeWave("Hall"), makeWave("Room")}, -1);
        ASSERT_EQ(poolWaveNames().size(), 2);

        // As the Edit menu does it: the undo manager alone, nobody saving afterwards.
        ASSERT_TRUE(undo->undo());
        EXPECT_TRUE(pumpUntil([] { return readDatabase().getNumChildren() == 0; }, 10000));
        EXPECT_TRUE(poolWaveNames().isEmpty());
        ASSERT_TRUE(undo->redo());
        EXPECT_TRUE(pumpUntil([] { return readDatabase().getNumChildren() == 1; }, 10000));
        EXPECT_TRUE(readDatabase().isEquivalentTo(pool.getRootTree()));
        for (const auto& ir : pool.getRootTree().getChild(0))
            EXPECT_TRUE(getIrPoolFolder().getChildFile(ir["filename"].toString()).existsAsFile())
                << ir["name"].toString();

        // A delete undone from the menu and done again.
        selectOnly(pool, pool.getRootTree().getChild(0));
        pool.deleteSelected();
        ASSERT_TRUE(undo->undo());
        ASSERT_TRUE(undo->redo());
        EXPECT_TRUE(pumpUntil([] { return readDatabase().getNumChildren() == 0; }, 10000));
        EXPECT_TRUE(poolWaveNames().isEmpty());
        ASSERT_TRUE(undo->undo());
        EXPECT_TRUE(pumpUntil([] { return readDatabase().getNumChildren() == 1; }, 10000));
        EXPECT_EQ(poolWaveNames().size(), 2);
    }
    IRPoolComponent again;
    ASSERT_EQ(again.getRootTree().getNumChildren(), 1);
    EXPECT_EQ(again.getRootTree().getChild(0).getNumChildren(), 2);
    EXPECT_EQ(noticesContaining("Recovered IRs"), 0);
}

// A hand-edited entry never moves the database, or anything but a ".wav" file of the pool.
TEST_F(IRPoolTest, DeleteMovesOnlyWaveFilesOfThePool)
{
    {
        IRPoolComponent pool;
        pool.addFiles({makeWave("Hall")}, -1);
    }
    auto tree = readDatabase();
    for (const auto* name : {"IRPool.db", "notes.txt"})
    {
        juce::ValueTree ir("IR");
        ir.setProperty("name", name, nullptr);
        ir.setProperty("filename", name, nullptr);
        tree.addChild(ir, -1, nullptr);
    }
    getIrPoolFolder().getChildFile("notes.txt").replaceWithText("mine");
    juce::MemoryOutputStream bytes;
    tree.writeToStream(bytes);
    ASSERT_TRUE(databaseFile().replaceWithData(bytes.getData(), bytes.getDataSize()));

    IRPoolComponent pool;
    ASSERT_EQ(pool.getRootTree().getNumChildren(), 3);
    pool.getTreeView().clearSelectedItems();
    for (const auto& node : pool.getRootTree())
        findItem(pool.getRootItem(), node)->setSelected(true, false);
    pool.deleteSelected();
    EXPECT_EQ(readDatabase().getNumChildren(), 0);
    EXPECT_TRUE(getIrPoolFolder().getChildFile("notes.txt").existsAsFile());
    EXPECT_FALSE(getPoolTrashFolder().getChildFile("IRPool.db").exists());
    EXPECT_FALSE(getPoolTrashFolder().getChildFile("notes.txt").exists());
    EXPECT_TRUE(poolWaveNames().isEmpty());
}

// Plain files where the pools keep their folders are the user's: kept aside, told once.
TEST_F(IRPoolTest, UserFilesWhereThePoolsKeepFoldersAreKeptAsideAndTold)
{
    getDocumentsFolder().createDirectory();
    const auto poolPlace = getIrPoolFolder(), trashPlace = getPoolTrashFolder();
    ASSERT_TRUE(poolPlace.replaceWithText("my notes"));
    ASSERT_TRUE(trashPlace.replaceWithText("my other notes"));
    {
        IRPoolComponent pool;
        EXPECT_TRUE(poolPlace.isDirectory());
        EXPECT_EQ(poolPlace.getSiblingFile("ImpulseResponses.kept").loadFileAsString(), "my notes");
        EXPECT_TRUE(pumpUntil([&] { return noticesContaining("ImpulseResponses.kept") == 1; }, 10000));

        pool.addFiles({makeWave("Hall")}, -1);
        selectOnly(pool, pool.getRootTree().getChild(0));
        pool.deleteSelected();
        EXPECT_EQ(readDatabase().getNumChildren(), 0);
        EXPECT_TRUE(trashPlace.isDirectory());
        EXPECT_EQ(trashPlace.getSiblingFile("Temp.kept").loadFileAsString(), "my other notes");
        EXPECT_TRUE(pumpUntil([&] { return noticesContaining("Temp.kept") == 1; }, 10000));
    }
    IRPoolComponent again;
    EXPECT_TRUE(pumpUntil([&] { return noticesContaining(".kept") == 2; }, 10000));
}

// A disk that takes no new files: no row or group for a copy that failed, and it is told.
TEST_F(IRPoolTest, CopiesThatFailAreNeitherListedNorLeftAndAreTold)
{
    const auto hall = makeWave("Hall"), room = makeWave("Room");
    const struct
    {
        const char* what;
        int failEvery; // every n-th copy fails; 1: all of them
        int expectedRows;
    } cases[] = {{"every copy fails", 1, 0}, {"every second copy fails", 2, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        getDocumentsFolder().deleteRecursively();
        closeNotices();
        auto counter = std::make_shared<int>(0);
        const int every = c.failEvery;
        UserFileWriter::setFaultForTesting(
            [counter, every](const juce::File& target) -> juce::int64
            { return target.hasFileExtension(".wav") && ++*counter % every == 0 ? 10 : -1; });
        IRPoolComponent pool;
        pool.addFiles({hall, room}, -1);
        auto root = pool.getRootTree();
        if (c.expectedRows == 0)
            EXPECT_EQ(root.getNumChildren(), 0) << "no empty group";
        else
        {
            ASSERT_EQ(root.getNumChildren(), 1);
            EXPECT_EQ(root.getChild(0).getNumChildren(), c.expectedRows);
        }
        // Only whole copies are there, each one listed.
        EXPECT_EQ(poolWaveNames().size(), c.expectedRows);
        for (const auto& name : poolWaveNames())
            EXPECT_EQ(getIrPoolFolder().getChildFile(name).getSize(), juce::File(hall).getSize());
        EXPECT_EQ(getIrPoolFolder().getNumberOfChildFiles(juce::File::findFiles, "*.tmp"), 0);
        EXPECT_TRUE(pumpUntil(
            [&] {
                return noticesContaining(juce::String(2 - c.expectedRows) +
                                         " of 2 IR files could not be copied") == 1;
            },
            10000));
        UserFileWriter::setFaultForTesting(nullptr);
    }
}

// A drag out whose copies fail hands over nothing cut and says so.
TEST_F(IRPoolTest, DragOutCopiesThatFailAreLeftOutAndTold)
{
    IRPoolComponent pool;
    pool.addFiles({makeWave("Hall"), makeWave("Room")}, -1);
    auto group = pool.getRootTree().getChild(0);
    const juce::DragAndDropTarget::SourceDetails details({}, nullptr, {});
    UserFileWriter::setFaultForTesting([](const juce::File& target)
                                       { return target.getFileName().contains("Room") ? 0 : -1; });
    juce::StringArray files;
    bool canMove = false;
    selectOnly(pool, group.getChild(1));
    EXPECT_FALSE(pool.shouldDropFilesWhenDraggedExternally(details, files, canMove));
    EXPECT_TRUE(files.isEmpty());
    EXPECT_TRUE(pumpUntil(
        [&] { return noticesContaining("1 of 1 IR files could not be copied for the drag") == 1; }, 10000));

    selectOnly(pool, group);
    ASSERT_TRUE(pool.shouldDropFilesWhenDraggedExternally(details, files, canMove));
    const juce::File folder(files[0]);
    EXPECT_TRUE(folder.getChildFile("1 - Hall.wav").existsAsFile());
    EXPECT_FALSE(folder.getChildFile("2 - Room.wav").exists());
    EXPECT_TRUE(pumpUntil(
        [&] { return noticesContaining("1 of 2 IR files could not be copied for the drag") == 1; }, 10000));
}

// A file leaves the pool only once the list that forgets it is saved; a delete that cannot
// be saved, or whose file cannot be moved, deletes nothing.
TEST_F(IRPoolTest, DeleteThatCannotBeSavedOrMovedDeletesNothing)
{
    const struct
    {
        const char* what;
        bool saveFails;
        const char* told;
    } cases[] = {{"the save fails", true, "could not be saved, so the selected IRs were not deleted"},
                 {"a move fails", false, "were not deleted: their files could not be moved"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        getDocumentsFolder().deleteRecursively();
        closeNotices();
        {
            IRPoolComponent pool;
            pool.addFiles({makeWave("Hall"), makeWave("Room")}, -1);
            const auto before = readDatabase();
            const auto files = poolWaveNames();
            if (c.saveFails)
                UserFileWriter::setFaultForTesting([](const juce::File& target)
                                                   { return target.getFileName() == "IRPool.db" ? 0 : -1; });
            else
                setPoolFileMoveFaultForTesting([](const juce::File& source)
                                               { return source.getFileName().startsWith("Room"); });
            selectOnly(pool, pool.getRootTree().getChild(0));
            pool.deleteSelected();
            UserFileWriter::setFaultForTesting(nullptr);
            setPoolFileMoveFaultForTesting(nullptr);

            EXPECT_TRUE(pool.getRootTree().isEquivalentTo(before));
            EXPECT_TRUE(readDatabase().isEquivalentTo(before));
            EXPECT_EQ(poolWaveNames(), files);
            EXPECT_FALSE(getApplicationUndoManager()->canRedo());
            EXPECT_TRUE(pumpUntil([&] { return noticesContaining(c.told) == 1; }, 10000));
        }
        // The trash went at the end; every listed file is still there.
        IRPoolComponent again;
        ASSERT_EQ(again.getRootTree().getNumChildren(), 1);
        for (const auto& ir : again.getRootTree().getChild(0))
            EXPECT_TRUE(getIrPoolFolder().getChildFile(ir["filename"].toString()).existsAsFile());
    }
}

// What a kill leaves behind: the writer's temporary files go, unlisted copies are listed.
TEST_F(IRPoolTest, AKilledAddOrSaveLeavesNothingUnlisted)
{
    {
        IRPoolComponent pool;
        pool.addFiles({makeWave("Hall")}, -1);
    }
    const auto folder = getIrPoolFolder();
    for (const auto* stale : {".IRPool.db.part.tmp", ".IRPool.db.part3.tmp"})
        ASSERT_TRUE(folder.getChildFile(stale).replaceWithText("half a database"));
    // Copies of an add that never reached the list.
    ASSERT_TRUE(juce::File(makeWave("Room")).copyFileTo(folder.getChildFile("Room-1734000000000.wav")));
    ASSERT_TRUE(juce::File(makeWave("Plate")).copyFileTo(folder.getChildFile("Plate-1734000000001_2.wav")));
    folder.getChildFile("readme.txt").replaceWithText("not an IR");

    IRPoolComponent pool;
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFiles, "*.tmp"), 0);
    EXPECT_TRUE(folder.getChildFile("readme.txt").existsAsFile());
    auto root = pool.getRootTree();
    ASSERT_EQ(root.getNumChildren(), 2);
    auto recovered = root.getChild(1);
    EXPECT_EQ(recovered["name"].toString(), "Recovered IRs");
    ASSERT_EQ(recovered.getNumChildren(), 2);
    EXPECT_EQ(recovered.getChild(0)["name"].toString(), "Plate");
    EXPECT_EQ(recovered.getChild(1)["name"].toString(), "Room");
    EXPECT_TRUE(readDatabase().isEquivalentTo(root));
    EXPECT_TRUE(pumpUntil([&] { return noticesContaining("2 IR files of the pool folder") == 1; }, 10000));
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

// As in the patch pool: Undo of an addition whose file the trash does not take leaves the
// file in place, and Redo that cannot bring a file back refuses and says so; no IR is
// listed without its file.
TEST_F(IRPoolTest, RedoOfAnAdditionNeverListsAnIRWithoutItsFile)
{
    auto* undo = getApplicationUndoManager();
    const struct
    {
        const char* what;
        bool trashRefusesAtUndo, poolRefusesAtRedo, patchPoolCloses;
        int irsAfterRedo;
        const char* told;
    } cases[] = {{"the trash takes no file", true, false, false, 1, nullptr},
                 {"a file cannot come back", false, true, false, 0, "could not be put back into the pool"},
                 // Its close empties the trash of what no step holds; the undone addition holds its file.
                 {"the patch pool closed meanwhile", false, false, true, 1, nullptr}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        getDocumentsFolder().deleteRecursively();
        closeNotices();
        IRPoolComponent pool;
        pool.addFiles({makeWave("Hall")}, -1);
        ASSERT_EQ(poolWaveNames().size(), 1);

        const auto refuseEveryMove = [](const juce::File&) { return true; };
        if (c.trashRefusesAtUndo)
            setPoolFileMoveFaultForTesting(refuseEveryMove);
        ASSERT_TRUE(undo->undo());
        setPoolFileMoveFaultForTesting(nullptr);
        EXPECT_EQ(pool.getRootTree().getNumChildren(), 0);
        EXPECT_EQ(poolWaveNames().size(), c.trashRefusesAtUndo ? 1 : 0);
        if (c.patchPoolCloses)
        {
            PatchPoolComponent patchPool;
            patchPool.ensureLoaded();
        }

        if (c.poolRefusesAtRedo)
            setPoolFileMoveFaultForTesting(refuseEveryMove);
        undo->redo();
        setPoolFileMoveFaultForTesting(nullptr);
        pump(50);
        EXPECT_EQ(pool.getRootTree().getNumChildren(), c.irsAfterRedo);
        for (const auto& ir : pool.getRootTree())
            EXPECT_TRUE(getIrPoolFolder().getChildFile(ir["filename"].toString()).existsAsFile());
        if (c.told != nullptr)
            EXPECT_EQ(noticesContaining(c.told), 1) << noticesShown().joinIntoString(" | ");
        else
            EXPECT_TRUE(noticesShown().isEmpty()) << noticesShown().joinIntoString(" | ");
    }
}

// Listed files that are not in the pool folder are told with their count, at start and
// when the folder goes while the program runs, and their rows are marked; told once, not
// at every later save.
TEST_F(IRPoolTest, ListedFilesThatAreMissingAreToldAndMarked)
{
    const auto missingMark = [](IRPoolComponent& pool, const juce::ValueTree& node)
    {
        auto* item = findItem(pool.getRootItem(), node);
        if (item == nullptr)
            return false;
        auto image = pool.getTreeView().createComponentSnapshot(pool.getTreeView().getLocalBounds());
        const auto area = item->getItemPosition(true);
        for (int x = area.getX(); x < area.getRight() && x < image.getWidth(); ++x)
            for (int y = area.getY(); y < area.getBottom() && y < image.getHeight(); ++y)
                if (image.getPixelAt(x, y) == juce::Colour(0xffd2876e))
                    return true;
        return false;
    };
    {
        IRPoolComponent pool;
        pool.setSize(360, 600);
        pool.addFiles({makeWave("Hall")}, -1);
        pool.addFiles({makeWave("Room")}, -1);
        ASSERT_EQ(pool.getRootTree().getNumChildren(), 2);
        EXPECT_FALSE(missingMark(pool, pool.getRootTree().getChild(0)));

        // The whole user folder goes; the next drop makes it again and saves.
        getDocumentsFolder().deleteRecursively();
        pool.getTreeView().clearSelectedItems();
        pool.addFiles({makeWave("Cave")}, -1);
        ASSERT_EQ(pool.getRootTree().getNumChildren(), 3);
        EXPECT_TRUE(pumpUntil(
            [] { return noticesContaining("2 IR files that the IR pool lists are missing") == 1; }, 10000))
            << noticesShown().joinIntoString(" | ");
        const auto cave = pool.getRootTree().getChild(2);
        EXPECT_TRUE(pool.isFileMissing(pool.getRootTree().getChild(0)["filename"]));
        EXPECT_FALSE(pool.isFileMissing(cave["filename"]));
        EXPECT_TRUE(missingMark(pool, pool.getRootTree().getChild(1)));
        EXPECT_FALSE(missingMark(pool, cave));

        // A later save tells nothing new.
        closeNotices();
        pool.getRootTree().getChild(2).setProperty("name", "Cavern", getApplicationUndoManager());
        pump(300);
        EXPECT_TRUE(noticesShown().isEmpty()) << noticesShown().joinIntoString(" | ");
    }
    // And at the next start.
    IRPoolComponent again;
    EXPECT_EQ(again.getMissingFileCount(), 2);
    EXPECT_TRUE(pumpUntil(
        [] { return noticesContaining("2 IR files that the IR pool lists are missing") == 1; }, 10000))
        << noticesShown().joinIntoString(" | ");
}

// Dropped items that are no wave files (a folder named like one, an empty file, a text
// under a wave file's name) are left out and told as what they are, not as a full disk.
TEST_F(IRPoolTest, DroppedItemsThatAreNoWaveFilesAreLeftOutAndTold)
{
    const auto sources = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("ir-sources");
    auto folder = sources.getChildFile("x.wav");
    folder.deleteRecursively();
    ASSERT_TRUE(folder.createDirectory());
    const auto empty = sources.getChildFile("Empty.wav"), text = sources.getChildFile("Text.wav");
    empty.deleteFile();
    ASSERT_TRUE(empty.create());
    ASSERT_TRUE(text.replaceWithText("not a wave, only its name"));
    IRPoolComponent pool;
    pool.addFiles(
        {folder.getFullPathName(), empty.getFullPathName(), text.getFullPathName(), makeWave("Hall")}, -1);
    ASSERT_EQ(pool.getRootTree().getNumChildren(), 1);
    ASSERT_EQ(pool.getRootTree().getChild(0).getNumChildren(), 1);
    EXPECT_EQ(pool.getRootTree().getChild(0).getChild(0)["name"].toString(), "Hall");
    EXPECT_EQ(poolWaveNames().size(), 1);
    EXPECT_TRUE(pumpUntil([] { return !noticesShown().isEmpty(); }, 10000));
    EXPECT_EQ(noticesShown().joinIntoString(" | "),
              "1 of 4 dropped items is a folder, not an IR file, and was not added.\n"
              "2 of 4 dropped files hold no wave data and were not added.");
    closeNotices();

    // Alone, such a file adds nothing at all.
    pool.addFiles({empty.getFullPathName()}, -1);
    EXPECT_EQ(pool.getRootTree().getNumChildren(), 1);
    EXPECT_TRUE(pumpUntil([] { return !noticesShown().isEmpty(); }, 10000));
    EXPECT_EQ(noticesShown().joinIntoString(" | "), "The dropped file holds no wave data and was not added.");
    folder.deleteRecursively();
}

// Undo of a deletion whose files cannot all come back leaves the IRs deleted and says so.
TEST_F(IRPoolTest, UndoOfADeletionThatCannotBringBackEveryFileLeavesItDeleted)
{
    IRPoolComponent pool;
    pool.addFiles({makeWave("Hall"), makeWave("Room")}, -1);
    selectOnly(pool, pool.getRootTree().getChild(0));
    pool.deleteSelected();
    ASSERT_EQ(pool.getRootTree().getNumChildren(), 0);
    const auto deleted = readDatabase();
    // Room's file cannot leave the trash.
    setPoolFileMoveFaultForTesting(
        [](const juce::File& source) {
            return source.getFileName().startsWith("Room") &&
                   source.getParentDirectory() == getPoolTrashFolder();
        });
    ASSERT_TRUE(getApplicationUndoManager()->undo());
    setPoolFileMoveFaultForTesting(nullptr);
    pump(100);
    EXPECT_EQ(pool.getRootTree().getNumChildren(), 0);
    EXPECT_TRUE(poolWaveNames().isEmpty());
    EXPECT_EQ(getPoolTrashFolder().findChildFiles(juce::File::findFiles, false, "*.wav").size(), 2);
    EXPECT_TRUE(readDatabase().isEquivalentTo(deleted));
    EXPECT_TRUE(pumpUntil([] { return noticesContaining("The deletion could not be undone") == 1; }, 10000));
}

// One refused step never costs another: a delete that cannot move its files, or an Undo
// whose files cannot come back, leaves the earlier deletion undoable and its files in the
// trash, also when the other pool closes meanwhile; the refused Undo itself works once the
// cause is gone.
TEST_F(IRPoolTest, ARefusedDeleteOrUndoCostsNoOtherStep)
{
    const struct
    {
        const char* what;
        bool undoRefused;
        const char* told;
    } cases[] = {{"a delete is refused", false, "were not deleted: their files could not be moved"},
                 {"an undo is refused", true, "The deletion could not be undone"}};
    auto* undo = getApplicationUndoManager();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        getDocumentsFolder().deleteRecursively();
        closeNotices();
        undo->clearUndoHistory();
        IRPoolComponent pool;
        pool.addFiles({makeWave("Hall")}, -1);
        pool.addFiles({makeWave("Room")}, -1);
        ASSERT_EQ(pool.getRootTree().getNumChildren(), 2);
        const auto before = pool.getRootTree().createCopy();
        const auto hall = pool.getRootTree().getChild(0).createCopy();
        selectOnly(pool, pool.getRootTree().getChild(0));
        pool.deleteSelected();
        ASSERT_EQ(pool.getRootTree().getNumChildren(), 1);

        if (c.undoRefused)
        {
            setPoolFileMoveFaultForTesting([](const juce::File& source)
                                           { return source.getParentDirectory() == getPoolTrashFolder(); });
            ASSERT_TRUE(undo->undo());
            EXPECT_EQ(pool.getRootTree().getNumChildren(), 1);
        }
        else
        {
            setPoolFileMoveFaultForTesting([](const juce::File& source)
                                           { return source.getFileName().startsWith("Room"); });
            selectOnly(pool, pool.getRootTree().getChild(0));
            pool.deleteSelected();
            EXPECT_EQ(pool.getRootTree().getNumChildren(), 1);
        }
        setPoolFileMoveFaultForTesting(nullptr);
        ASSERT_TRUE(pumpUntil([&] { return noticesContaining(c.told) == 1; }, 10000))
            << noticesShown().joinIntoString(" | ");
        pump(100);
        EXPECT_EQ(noticesShown().size(), 1) << noticesShown().joinIntoString(" | ");
        closeNotices();
        {
            PatchPoolComponent patchPool; // its close empties the trash of what no step holds
            patchPool.ensureLoaded();
        }

        ASSERT_TRUE(undo->canUndo());
        ASSERT_TRUE(undo->undo());
        EXPECT_TRUE(pool.getRootTree().isEquivalentTo(before));
        EXPECT_TRUE(getIrPoolFolder().getChildFile(hall["filename"].toString()).existsAsFile());
        EXPECT_EQ(poolWaveNames().size(), 2);
        EXPECT_TRUE(readDatabase().isEquivalentTo(before));
        EXPECT_TRUE(noticesShown().isEmpty()) << noticesShown().joinIntoString(" | ");
    }
}

// Only wave data the pedal can take joins the pool: a named pipe under a wave file's name
// is not even opened (that would hold the window for ever), and a RIFF file that is no
// wave, or a wave header without its chunks, is told as a file without wave data.
TEST_F(IRPoolTest, OnlyWaveDataThePedalCanTakeIsAdded)
{
    const auto sources = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("ir-kinds");
    sources.createDirectory();
    const auto write = [&](const char* name, const juce::MemoryBlock& bytes)
    {
        const auto file = sources.getChildFile(name);
        EXPECT_TRUE(file.replaceWithData(bytes.getData(), bytes.getSize()));
        return file.getFullPathName();
    };
    const auto riff = [](const char* type, juce::uint32 size, const juce::MemoryBlock& body)
    {
        juce::MemoryOutputStream out;
        out.write("RIFF", 4);
        out.writeInt((int)size);
        out.write(type, 4);
        out << body;
        return out.getMemoryBlock();
    };
    const auto chunk = [](const char* id, juce::uint32 size, int bytesThere)
    {
        juce::MemoryOutputStream out;
        out.write(id, 4);
        out.writeInt((int)size);
        out.writeRepeatedByte(0x01, (size_t)bytesThere);
        return out.getMemoryBlock();
    };
    juce::MemoryBlock noise(200);
    juce::Random(11).fillBitsRandomly(noise.getData(), noise.getSize());
    juce::MemoryBlock joined = chunk("data", 64, 64);
    juce::MemoryBlock formatOnly;
    {
        juce::MemoryOutputStream fmt;
        fmt.write("fmt ", 4);
        fmt.writeInt(16);
        for (int value : {1, 1})
            fmt.writeShort((short)value);
        fmt.writeInt(48000);
        fmt.writeInt(96000);
        fmt.writeShort(2);
        fmt.writeShort(16);
        formatOnly = fmt.getMemoryBlock();
    }
    juce::MemoryBlock dataFirst = joined;
    dataFirst.append(formatOnly.getData(), formatOnly.getSize());

    UnopenedPipe pipe(sources.getChildFile("Pipe.wav"));
    ASSERT_TRUE(pipe.wasMade());
    const struct
    {
        const char* what;
        juce::String path;
    } refused[] = {
        {"a named pipe", pipe.path()},
        {"the 12-byte header alone", write("Header.wav", riff("WAVE", 4, {}))},
        {"the header and random bytes", write("Noise.wav", riff("WAVE", 204, noise))},
        {"a 4 GB form with a 2 GB format chunk",
         write("Huge.wav", riff("WAVE", 0xffffffffu, chunk("fmt ", 0x80000000u, 32)))},
        {"a video", write("Video.wav", riff("AVI ", 100, chunk("LIST", 88, 88)))},
        {"a picture", write("Picture.wav", riff("WEBP", 100, chunk("VP8 ", 88, 88)))},
        {"a format and no data", write("NoData.wav", riff("WAVE", 28, formatOnly))},
        {"data before its format", write("DataFirst.wav", riff("WAVE", 100, dataFirst))},
        {"a format the pedal cannot take", write("Ulaw.wav",
                                                 [&]
                                                 {
                                                     auto fmt = formatOnly;
                                                     static_cast<char*>(fmt.getData())[8] = 7;
                                                     fmt.append(joined.getData(), joined.getSize());
                                                     return riff("WAVE", 100, fmt);
                                                 }())},
    };
    IRPoolComponent pool;
    for (const auto& c : refused)
    {
        SCOPED_TRACE(c.what);
        pool.addFiles({c.path}, -1);
        EXPECT_EQ(pool.getRootTree().getNumChildren(), 0);
        EXPECT_TRUE(poolWaveNames().isEmpty());
        EXPECT_TRUE(pumpUntil([] { return !noticesShown().isEmpty(); }, 10000));
        EXPECT_EQ(noticesShown().joinIntoString(" | "),
                  "The dropped file holds no wave data and was not added.");
        closeNotices();
    }
    EXPECT_FALSE(pipe.wasOpened());

    // A whole wave, with a chunk of its own before the format, is taken.
    auto listed = chunk("LIST", 5, 6);
    listed.append(formatOnly.getData(), formatOnly.getSize());
    listed.append(joined.getData(), joined.getSize());
    pool.addFiles({write("Whole.wav", riff("WAVE", 4 + (juce::uint32)listed.getSize(), listed))}, -1);
    EXPECT_EQ(pool.getRootTree().getNumChildren(), 1);
    EXPECT_EQ(poolWaveNames().size(), 1);
}
