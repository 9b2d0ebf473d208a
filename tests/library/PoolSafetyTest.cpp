// SPDX-License-Identifier: GPL-3.0-or-later
// What the patch pool keeps stays kept: its database and files are written whole, every
// change (also by Undo and Redo) reaches the database, and every failure is told.
#include "PoolSafetyFixture.h"
#include "app/QVCharacterRestrictionFilter.h"
#include "library/IRPoolComponent.h"
#include "library/PatchPageComponent.h"
#include "library/PatchPoolDatabase.h"
#include "library/PatchPoolItem.h"
#include "library/WritePatchesToDeviceUndoAction.h"

#include <atomic>

using namespace poolsafety;

namespace
{
// Worked out again at each call, so the path follows the pool folder now in force, and the fault
// hooks without captures can use it too.
juce::File databaseFile()
{
    return getPatchPoolFolder().getChildFile("PatchPool.db");
}

// Goes to the disk at each call, past whatever a pool holds in memory, and parses the bytes with
// the program's own reader. The result of the load is not checked: a missing file gives the reader
// zero bytes.
juce::ValueTree readDatabase()
{
    juce::MemoryBlock bytes;
    databaseFile().loadFileAsData(bytes);
    return readPatchPoolDatabase(bytes.getData(), bytes.getSize());
}

// Compares type, properties and children in their order, so a row moved within its group counts as
// a difference. Saves may come later than the change, so most callers poll this with pumpUntil.
bool databaseMatches(PatchPoolComponent& pool)
{
    return readDatabase().isEquivalentTo(pool.getRootTree());
}

// Lists the pool folder alone, not the folders below it, and only by extension; whether a file is
// whole or listed is for the caller to check.
juce::Array<juce::File> poolPatchFiles()
{
    return getPatchPoolFolder().findChildFiles(juce::File::findFiles, false, "*.kptc");
}

// Builds a group with one patch of the same name: "A" gives the row "A" with the file "A.kptc". No
// such file is written, so it suits tests that compare only the tree and the database.
juce::ValueTree namedGroup(const juce::String& name)
{
    juce::ValueTree group("PatchGroup");
    group.setProperty("name", name, nullptr);
    juce::ValueTree patch("Patch");
    patch.setProperty("name", name, nullptr);
    patch.setProperty("filename", name + ".kptc", nullptr);
    group.addChild(patch, -1, nullptr);
    return group;
}
} // namespace

// Takes two additions and a move through undo and redo, comparing the saved database with the
// shown tree after each step, and at the end opens a second pool to see what a start would read.
TEST_F(PoolSafetyTest, UndoAndRedoOfTheApplicationSaveThePool)
{
    connectPedal();
    auto* undo = getApplicationUndoManager();
    auto records = firstPatches(3);
    {
        PatchPoolComponent pool;
        pool.addPatches(pointersTo(records), -1, false, "Kept");
        // The third argument makes this group a backup; the isBackup property read after the
        // restart comes from here.
        pool.addPatches(pointersTo(records), -1, true, {});
        ASSERT_TRUE(settle(pool));
        ASSERT_EQ(pool.getRootTree().getNumChildren(), 2);

        // As the Edit menu does it: the undo manager alone, nobody saving afterwards.
        ASSERT_TRUE(undo->undo());
        // Waits for the save that the undo itself must set off. Nothing in the test asks for one,
        // so a change that never reached the database would run into the timeout.
        EXPECT_TRUE(pumpUntil([&pool] { return databaseMatches(pool); }, 10000));
        ASSERT_TRUE(undo->redo());
        EXPECT_TRUE(pumpUntil([&pool] { return databaseMatches(pool); }, 10000));
        EXPECT_EQ(readDatabase().getNumChildren(), 2);
        // Redo brought the files back with the rows.
        for (const auto& group : pool.getRootTree())
            for (const auto& patch : group)
                EXPECT_TRUE(getPoolPatchFile(getPatchPoolFolder(), patch["filename"]).existsAsFile());

        // A move, undone.
        auto kept = pool.getRootTree().getChild(0);
        // The array owns the heap objects, but each is only a handle: a copied ValueTree refers to
        // the same node, so the move acts on the pool's own patch.
        juce::OwnedArray<juce::ValueTree> moving;
        moving.add(new juce::ValueTree(kept.getChild(0)));
        // Starts a separate undo step. Without it the move could join the step before, and the
        // undo below would take back more than the move.
        undo->beginNewTransaction();
        PatchPoolItem::moveItems(pool.getTreeView(), moving, pool.getRootTree(), 0, undo);
        ASSERT_TRUE(pumpUntil([&pool] { return databaseMatches(pool); }, 10000));
        // The patch dropped on the root becomes an entry of its own beside the two groups, hence 2
        // + 1 = 3.
        ASSERT_EQ(readDatabase().getNumChildren(), 3);
        // Nothing is pumped after this undo: the pool closes at the end of the block, so its
        // closing must not lose a change made just before.
        ASSERT_TRUE(undo->undo());
    }
    // What the next start reads is what was shown: the move undone, the backup there.
    PatchPoolComponent again;
    ASSERT_TRUE(settle(again));
    auto root = again.getRootTree();
    ASSERT_EQ(root.getNumChildren(), 2);
    EXPECT_EQ(root.getChild(0).getNumChildren(), 3);
    EXPECT_EQ(static_cast<int>(root.getChild(1)["isBackup"]), 1);
}

// Lets saves fail while the pool goes on changing, then lets them succeed again. The shown tree
// runs ahead of the file on disk in between, and one later save has to make up for all of it.
TEST_F(PoolSafetyTest, FailedSaveIsToldOnceAndTheShownPoolStays)
{
    PatchPoolComponent pool;
    ASSERT_TRUE(settle(pool));
    auto root = pool.getRootTree();
    root.addChild(namedGroup("A"), -1, nullptr);
    ASSERT_TRUE(pumpUntil([] { return readDatabase().getNumChildren() == 1; }, 10000));
    // Taken once A is on the disk, as the state that the failed saves below must leave as it is.
    const auto before = readDatabase();

    // A full disk: nothing of the database reaches it.
    UserFileWriter::setFaultForTesting([](const juce::File& target)
                                       { return target.getFileName() == "PatchPool.db" ? 3 : -1; });
    // The hook gives -1 for a file to be written as usual and a number of bytes for one whose
    // write is to fail, so only the save of the database is hit here.
    root.addChild(namedGroup("B"), -1, nullptr);
    ASSERT_TRUE(pumpUntil([] { return noticesContaining("could not be saved") == 1; }, 10000));
    // A second save fails while the first notice is still open. The pause gives a second notice
    // time to appear, which the count of one would then catch.
    root.addChild(namedGroup("C"), -1, nullptr);
    pump(200);
    EXPECT_EQ(noticesContaining("could not be saved"), 1);
    EXPECT_FALSE(pool.wasLastSaveOk());
    // A, B and C stay in memory although only A was ever saved: a failed save does not roll the
    // tree back.
    EXPECT_EQ(pool.getRootTree().getNumChildren(), 3);
    // The old database is whole, not cut short, and nothing was left beside it.
    EXPECT_TRUE(readDatabase().isEquivalentTo(before));
    EXPECT_EQ(getPatchPoolFolder().getNumberOfChildFiles(juce::File::findFiles, "*.tmp"), 0);

    UserFileWriter::setFaultForTesting(nullptr);
    // One change after the fault is gone is enough: the whole tree is compared, so B and C must
    // have reached the disk along with D.
    root.addChild(namedGroup("D"), -1, nullptr);
    EXPECT_TRUE(pumpUntil([&pool] { return databaseMatches(pool); }, 10000));
    EXPECT_TRUE(pool.wasLastSaveOk());
}

// Adds 20 patches as a backup while some or all of their files fail, and checks that rows, files
// and the numbers in the notice agree.
TEST_F(PoolSafetyTest, FullDiskDuringABackupLeavesNoEmptyOrUnlistedFileAndSaysSo)
{
    connectPedal();
    // With every third write failing, numbers 3, 6, 9, 12, 15 and 18 of the 20 are lost, which
    // leaves 14. With n = 1 each write fails and nothing is added.
    const struct
    {
        const char* what;
        int failEvery; // every n-th patch file fails; 1: all of them
        int expectedAdded;
    } cases[] = {{"some writes fail", 3, 14}, {"every write fails", 1, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        getDocumentsFolder().deleteRecursively();
        // Atomic because the patch files may be written on another thread, and shared so that the
        // hook holds the counter for as long as it exists itself.
        auto counter = std::make_shared<std::atomic<int>>(0);
        const int every = c.failEvery;
        UserFileWriter::setFaultForTesting(
            [counter, every](const juce::File& target) -> juce::int64
            {
                // Other files, the database among them, are neither failed nor counted; counting
                // them would shift which patches fail and upset the expected 14.
                if (!target.hasFileExtension(".kptc"))
                    return -1;
                // Counts before it tests, so the first write is number 1 and the third is the
                // first to fail. A failing file is cut after 10 bytes, which a check for mere
                // existence or for size zero would miss.
                return (++*counter % every) == 0 ? 10 : -1;
            });
        {
            PatchPoolComponent pool;
            auto records = firstPatches(20);
            pool.addPatches(pointersTo(records), -1, true, {});
            ASSERT_TRUE(settle(pool));
            auto root = pool.getRootTree();
            if (c.expectedAdded == 0)
                EXPECT_EQ(root.getNumChildren(), 0) << "no backup group that looks whole";
            else
            {
                ASSERT_EQ(root.getNumChildren(), 1);
                EXPECT_EQ(root.getChild(0).getNumChildren(), c.expectedAdded);
            }
            // Every file there is whole and listed; none is empty or cut.
            const auto files = poolPatchFiles();
            // Together with the row count above, this shows that a cut file is removed again and
            // not just left out of the list.
            EXPECT_EQ(files.size(), c.expectedAdded);
            for (const auto& file : files)
            {
                PatchRecord read;
                EXPECT_TRUE(readPoolPatchFile(file, read, true)) << file.getFileName();
            }
            // The notice must give the lost patches against those asked for: "6 of 20" in the
            // first case, "20 of 20" in the second.
            EXPECT_EQ(
                noticesContaining(juce::String(20 - c.expectedAdded) + " of 20 patches could not be written"),
                1);
            if (c.expectedAdded > 0)
                EXPECT_TRUE(databaseMatches(pool));
        }
        // Reset only after the pool has closed, so its last save ran under the hook too. The
        // notices are closed so that the next case counts its own alone.
        UserFileWriter::setFaultForTesting(nullptr);
        closeNotices();
    }
}

// Uses the write hook purely as an observer, to learn which thread writes each patch file, and
// looks at the page both right after the click and once the pool is idle.
TEST_F(PoolSafetyTest, BackupAllWritesOffTheMessageThreadBehindItsNotice)
{
    connectPedal();
    std::atomic<int> onMessageThread{0}, written{0};
    // The hook runs on the thread that does the writing, so the counters are atomic. It always
    // returns -1 and therefore fails nothing.
    UserFileWriter::setFaultForTesting(
        [&](const juce::File& target) -> juce::int64
        {
            if (target.hasFileExtension(".kptc"))
            {
                ++written;
                if (juce::MessageManager::getInstance()->isThisTheMessageThread())
                    ++onMessageThread;
            }
            return -1;
        });
    PatchPageComponent page;
    page.setSize(1400, 800);
    ASSERT_TRUE(page.getBackupButton().isEnabled());
    // Calls the handler directly and runs no message loop afterwards, so the two checks that
    // follow see the state at the moment the handler returns.
    page.buttonClicked(&page.getBackupButton());
    // The click has returned at once; the notice is up while the files are written.
    EXPECT_TRUE(page.isBackingUp());
    EXPECT_EQ(noticesContaining("Creating Backup"), 1);
    ASSERT_TRUE(settle(page.getPool()));
    EXPECT_FALSE(page.isBackingUp());
    EXPECT_TRUE(pumpUntil([] { return noticesContaining("Creating Backup") == 0; }, 10000));
    // As many writes as the pedal has patches: none is left out and none is written twice.
    EXPECT_EQ(written.load(), patchCount());
    EXPECT_EQ(onMessageThread.load(), 0);
    ASSERT_EQ(page.getPool().getRootTree().getNumChildren(), 1);
    EXPECT_EQ(page.getPool().getRootTree().getChild(0).getNumChildren(), patchCount());
}

// Starts a pool on a database that cannot be parsed, beside three good patch files and one foreign
// file, and follows both the damaged file and the rows made from the folder.
TEST_F(PoolSafetyTest, UnreadableDatabaseIsKeptAsideToldAndItsFilesRecovered)
{
    connectPedal();
    const auto folder = getPatchPoolFolder();
    writePatchFiles(folder, 3);
    folder.getChildFile("notes.txt").replaceWithText("not a patch");
    databaseFile().replaceWithText("cut short");

    PatchPoolComponent pool;
    ASSERT_TRUE(settle(pool));
    const auto aside = folder.getChildFile("PatchPool.unreadable.db");
    ASSERT_TRUE(aside.existsAsFile());
    EXPECT_EQ(aside.loadFileAsString(), "cut short");
    // The notice has to give the full path of the file kept aside, so that the user can find it.
    EXPECT_EQ(noticesContaining(aside.getFullPathName()), 1);

    auto root = pool.getRootTree();
    ASSERT_EQ(root.getNumChildren(), 1);
    EXPECT_EQ(root.getChild(0)["name"].toString(), "Recovered Patches");
    // Three and not four: notes.txt lies in the same folder but does not become a row.
    ASSERT_EQ(root.getChild(0).getNumChildren(), 3);
    for (const auto& patch : root.getChild(0))
        EXPECT_TRUE(getPoolPatchFile(folder, patch["filename"]).existsAsFile());
    // The recovered pool is the database now.
    EXPECT_TRUE(databaseMatches(pool));
}

// Closes both ways of saving the damaged database under another name. The pool must then refuse
// its own saves, since a save would destroy the only copy.
TEST_F(PoolSafetyTest, UnreadableDatabaseThatCannotBeKeptIsNotWrittenOver)
{
    getPatchPoolFolder().createDirectory();
    databaseFile().replaceWithText("damaged");
    // The move of the damaged file is refused here, and the next hook fails a write to any file
    // whose name starts with "PatchPool.unreadable", so a copy cannot be made either.
    setPoolFileMoveFaultForTesting([](const juce::File& source) { return source == databaseFile(); });
    UserFileWriter::setFaultForTesting(
        [](const juce::File& target)
        { return target.getFileName().startsWith("PatchPool.unreadable") ? 0 : -1; });
    PatchPoolComponent pool;
    ASSERT_TRUE(settle(pool));
    EXPECT_EQ(noticesContaining("nor kept under another name"), 1);
    // A change that would normally be saved over the damaged file. The wait below ends only when
    // that save has been reported as failed.
    pool.getRootTree().addChild(namedGroup("A"), -1, nullptr);
    ASSERT_TRUE(pumpUntil([&pool] { return !pool.wasLastSaveOk(); }, 10000));
    EXPECT_EQ(databaseFile().loadFileAsString(), "damaged");
    EXPECT_FALSE(pool.wasLastSaveOk());
}

// Sets up an old folder tree with readable patches, a cut one and foreign text files, and checks
// that only what became a row is removed from it.
TEST_F(PoolSafetyTest, LegacyImportLeavesWhatItDidNotImport)
{
    connectPedal();
    const auto legacy = getLegacyPatchPoolPath();
    const auto leads = legacy.getChildFile("PatchGroup").getChildFile("Leads");
    writePatchFiles(leads, 2);
    const juce::File unreadable = leads.getChildFile("cut.kptc"), note = leads.getChildFile("readme.txt"),
                     looseNote = legacy.getChildFile("notes.txt");
    unreadable.replaceWithText("x");
    note.replaceWithText("mine");
    looseNote.replaceWithText("mine too");
    const auto imported = writePatchFiles(legacy.getChildFile("PatchBackup").getChildFile("Saved"), 2, 4);

    PatchPoolComponent pool;
    ASSERT_TRUE(settle(pool));
    auto root = pool.getRootTree();
    // One group for each old folder that held readable patches: Leads from PatchGroup, then Saved
    // from PatchBackup, with two patches each.
    ASSERT_EQ(root.getNumChildren(), 2);
    EXPECT_EQ(root.getChild(0).getNumChildren(), 2);
    EXPECT_EQ(root.getChild(1).getNumChildren(), 2);
    // Imported files are gone, with the folder they emptied; the rest stays where it was.
    for (const auto& path : imported)
        EXPECT_FALSE(juce::File(path).exists());
    EXPECT_FALSE(legacy.getChildFile("PatchBackup").exists());
    EXPECT_TRUE(unreadable.existsAsFile());
    EXPECT_TRUE(note.existsAsFile());
    EXPECT_TRUE(looseNote.existsAsFile());
    // Of the four files in Leads the two readable ones are gone, leaving cut.kptc and readme.txt.
    // A foreign or unreadable file keeps its folder alive.
    EXPECT_EQ(leads.getNumberOfChildFiles(juce::File::findFiles), 2);
    // The unreadable one is told, once.
    EXPECT_EQ(noticesContaining("1 of 3 patch files could not be imported"), 1);
    // The import leaves no undo step: undoing it would take out rows whose old files have already
    // been removed.
    EXPECT_FALSE(getApplicationUndoManager()->canUndo());
}

// The pool's undo step must outlive the pedal's connection, although both share the application's
// undo manager.
TEST_F(PoolSafetyTest, PoolDeletionCanBeUndoneAfterThePedalLeft)
{
    connectPedal();
    PatchPoolComponent pool;
    ASSERT_TRUE(addThreePatches(pool));
    const auto before = readDatabase();
    selectOnly(pool, pool.getRootTree().getChild(0));
    pool.deleteSelected();
    // Checked without any waiting: rows and files are gone by the time deleteSelected returns.
    ASSERT_EQ(pool.getRootTree().getNumChildren(), 0);
    ASSERT_TRUE(poolPatchFiles().isEmpty());

    device().disconnect();
    ASSERT_TRUE(pumpUntil([] { return device().getState() != DeviceState::Connected; }, 10000));
    // Lets the handlers of the disconnection run before the undo history is looked at; a handler
    // that cleared it would otherwise come too late to be noticed.
    ASSERT_TRUE(settleDeviceNotifications());
    ASSERT_TRUE(getApplicationUndoManager()->canUndo());
    ASSERT_TRUE(getApplicationUndoManager()->undo());
    // Read straight after undo() without pumping, so the restored list must already be on the disk
    // when the call returns.
    EXPECT_TRUE(readDatabase().isEquivalentTo(before));
    EXPECT_EQ(poolPatchFiles().size(), 3);
    // A pool step is not a pedal step: nothing to tell.
    pump(100);
    EXPECT_EQ(noticesContaining("disconnected since"), 0);
}

// Undo of a deletion brings back every file with its row, or nothing: a file that cannot
// come back leaves the rows out and the files in the trash, and says why. The trash keeps
// what the step needs, also when the other pool closes meanwhile.
TEST_F(PoolSafetyTest, UndoOfADeletionBringsBackEveryFileOrNone)
{
    connectPedal();
    auto* undo = getApplicationUndoManager();
    const struct
    {
        const char* what;
        bool fileRefused, irPoolCloses;
    } cases[] = {{"a file cannot come back", true, false}, {"the IR pool closed meanwhile", false, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        startAfresh();
        PatchPoolComponent pool;
        ASSERT_TRUE(addThreePatches(pool));
        // A deep copy, because the pool's own tree loses the group in the deletion. The file name
        // below is read from the copy for the same reason.
        const auto before = pool.getRootTree().createCopy();
        const auto second = before.getChild(0).getChild(1)["filename"].toString();
        selectOnly(pool, pool.getRootTree().getChild(0));
        pool.deleteSelected();
        ASSERT_TRUE(settle(pool));
        ASSERT_EQ(pool.getRootTree().getNumChildren(), 0);
        ASSERT_TRUE(poolPatchFiles().isEmpty());
        const auto deleted = readDatabase();

        if (c.irPoolCloses)
        {
            IRPoolComponent irPool; // and it closes, emptying the trash as far as it may
        }
        // Matches both the name and the trash as the source folder, so only the way back of the
        // second of three files is refused. The other two can move, which makes the failure a
        // partial one.
        if (c.fileRefused)
            setPoolFileMoveFaultForTesting(
                [second](const juce::File& source) {
                    return source.getFileName() == second &&
                           source.getParentDirectory() == getPoolTrashFolder();
                });
        // True in both cases: a refused restoration shows in the tree, the files and the notice,
        // not in this result. The moves happen within the call, so the hook can go right after it.
        ASSERT_TRUE(undo->undo());
        setPoolFileMoveFaultForTesting(nullptr);
        ASSERT_TRUE(settle(pool));
        if (c.fileRefused)
            EXPECT_TRUE(
                pumpUntil([] { return noticesContaining("The deletion could not be undone") > 0; }, 10000));
        pump(100); // a second notice, or one for nothing, would come now
        if (c.fileRefused)
        {
            EXPECT_EQ(pool.getRootTree().getNumChildren(), 0);
            EXPECT_TRUE(poolPatchFiles().isEmpty());
            // All three are in the trash although only one was refused, so a file that did come
            // back has been returned there.
            EXPECT_EQ(getPoolTrashFolder().findChildFiles(juce::File::findFiles, false, "*.kptc").size(), 3);
            EXPECT_TRUE(readDatabase().isEquivalentTo(deleted));
            // The earlier wait only needs the notice to arrive; the exact count after the pause
            // catches one told twice.
            EXPECT_EQ(noticesContaining("The deletion could not be undone"), 1)
                << noticesShown().joinIntoString(" | ");
        }
        else
        {
            EXPECT_TRUE(pool.getRootTree().isEquivalentTo(before));
            EXPECT_EQ(poolPatchFiles().size(), 3);
            EXPECT_TRUE(pumpUntil([&pool] { return databaseMatches(pool); }, 10000));
            EXPECT_TRUE(noticesShown().isEmpty()) << noticesShown().joinIntoString(" | ");
        }
    }
}

// Checks first which names count as patch files, then that an entry with a forbidden name cannot
// make a deletion touch the file it names.
TEST_F(PoolSafetyTest, DatabaseEntriesNameOnlyPlainPatchFiles)
{
    const auto folder = getPatchPoolFolder();
    const struct
    {
        const char* name;
        bool accepted;
    } names[] = {{"Lead-1.kptc", true}, {"Lead.KPTC", true}, {"PatchPool.db", false}, {".kptc", false},
                 {"../x.kptc", false},  {"Temp", false},     {"a/b.kptc", false}};
    // A refused name gives an empty juce::File. The extension is matched without regard to case,
    // so "Lead.KPTC" passes, while ".kptc" has nothing before the extension and "../x.kptc" and
    // "a/b.kptc" contain a path.
    for (const auto& n : names)
        EXPECT_EQ(getPoolPatchFile(folder, n.name) != juce::File(), n.accepted) << n.name;

    // A group whose entry names the database: deleting it leaves the database in place.
    folder.createDirectory();
    auto tree = makeEmptyPatchPool();
    juce::ValueTree group("PatchGroup");
    group.setProperty("name", "G", nullptr);
    juce::ValueTree entry("Patch");
    entry.setProperty("name", "db", nullptr);
    entry.setProperty("filename", "PatchPool.db", nullptr);
    group.addChild(entry, -1, nullptr);
    tree.addChild(group, -1, nullptr);
    // Written to the disk directly, before a pool exists, since the pool itself is not expected to
    // produce such an entry.
    juce::MemoryOutputStream bytes;
    tree.writeToStream(bytes);
    databaseFile().replaceWithData(bytes.getData(), bytes.getDataSize());

    PatchPoolComponent pool;
    ASSERT_TRUE(settle(pool));
    selectOnly(pool, pool.getRootTree().getChild(0));
    pool.deleteSelected();
    // The row goes and the shorter list is saved, but the file it named is neither deleted nor
    // moved to the trash.
    EXPECT_TRUE(databaseFile().existsAsFile());
    EXPECT_FALSE(getPoolTrashFolder().getChildFile("PatchPool.db").exists());
    EXPECT_EQ(readDatabase().getNumChildren(), 0);
}

// Text goes into a real editor, so the filter is tested as the editor calls it. A refused
// character is dropped alone and what surrounds it stays: the emoji between a and z leaves "az".
TEST_F(PoolSafetyTest, CodePageCommentFilterRefusesWhatTheCodePageCannotHold)
{
    const struct
    {
        const char* typed; // UTF-8
        const char* kept;
    } cases[] = {{"abc", "abc"},
                 {"\xe3\x81\x82\xe3\x81\x84", "\xe3\x81\x82\xe3\x81\x84"}, // two kana
                 {"caf\xc3\xa9", "caf"},                                   // e with acute
                 {"a\xf0\x9f\x8e\xb8z", "az"},                             // an emoji
                 {"why?\nok", "why?\nok"}};
    for (const auto& c : cases)
    {
        juce::TextEditor editor;
        // Needed for the last case: a single-line editor replaces line breaks with spaces before
        // the text is kept.
        editor.setMultiLine(true);
        // The second argument hands the filter over to the editor, which deletes it.
        editor.setInputFilter(new QVCharacterRestrictionFilter(200, {}, true), true);
        editor.insertTextAtCaret(juce::String::fromUTF8(c.typed));
        EXPECT_EQ(editor.getText(), juce::String::fromUTF8(c.kept)) << c.typed;
    }
}

// Restores the same backup twice, once with a file gone and once with the pedal falling silent,
// and checks each time that the counts are told and that the list ends up showing what the pedal
// holds.
TEST_F(PoolSafetyTest, RestoreToldWithItsCountsWhenFilesAreMissingOrThePedalStopsAnswering)
{
    connectPedal();
    PatchPoolComponent pool;
    PatchListComponent list(0);
    list.setSize(1000, 800);
    auto records = firstPatches(5);
    // The backup holds patches 0..4 in reverse, so a write shows in the slot.
    std::reverse(records.begin(), records.end());
    pool.addPatches(pointersTo(records), -1, true, {});
    ASSERT_TRUE(settle(pool));
    auto group = pool.getRootTree().getChild(0);
    ASSERT_EQ(group.getNumChildren(), 5);
    // The rows hold patches 4, 3, 2, 1, 0 after the reversal, so row 1 is patch 3. Its loss leaves
    // four to write, hence "4 of 5" and one missing file.
    getPoolPatchFile(pool.getPoolFolder(), group.getChild(1)["filename"]).deleteFile();

    // Asks the simulated pedal itself and compares names in slots 0 to 4. Both sides are trimmed
    // at the end, so padding of the names makes no difference. A slot that cannot be read counts
    // as no match.
    auto listMatchesPedal = [&]
    {
        for (int row = 0; row < 5; ++row)
        {
            quorvel::simpedal::PedalPatchContents contents;
            if (!pedal->getSlotContents(row, contents) ||
                list.getCellText(2, row).trimEnd() != juce::String(contents.name).trimEnd())
                return false;
        }
        return true;
    };

    selectOnly(pool, group);
    pool.restoreBackup();
    EXPECT_TRUE(pumpUntil([] { return noticesContaining("4 of 5 patches were written") == 1; }));
    EXPECT_EQ(noticesContaining("1 patch file was missing"), 1);
    // The notice can come before the restore has ended, so the end is awaited as well before a
    // second one is started.
    EXPECT_TRUE(pumpUntil([&pool] { return !pool.isRestorePending(); }, 10000));
    EXPECT_TRUE(pumpUntil(listMatchesPedal, 10000));
    // Must come before the second restore: the looser text awaited there, "of 5 patches were
    // written", would also match the first notice.
    closeNotices();

    // The pedal stops answering its patch writes part-way.
    pedal->addFault({SimulatedPedal::deviceRequest(0x45), SimulatedPedal::FaultKind::noReply, 0, -1});
    selectOnly(pool, group);
    pool.restoreBackup();
    // The number written is left open, because it depends on how far the restore gets before it
    // gives up.
    EXPECT_TRUE(pumpUntil([] { return noticesContaining("of 5 patches were written") == 1; }));
    EXPECT_TRUE(pumpUntil([&pool] { return !pool.isRestorePending(); }, 10000));
    pedal->clearFaults();
    // However many slots were written before the silence, the list must agree with the pedal
    // again, not with what the restore had meant to write.
    EXPECT_TRUE(pumpUntil(listMatchesPedal, 10000));
}

TEST_F(PoolSafetyTest, EntriesWhoseFileIsMissingAreMarked)
{
    connectPedal();
    PatchPoolComponent pool;
    pool.setSize(360, 600);
    ASSERT_TRUE(addThreePatches(pool, "G"));
    auto group = pool.getRootTree().getChild(0);
    // Deleted past the pool, which gets no word of it; the pool has to find out by looking at the
    // folder.
    getPoolPatchFile(pool.getPoolFolder(), group.getChild(1)["filename"]).deleteFile();
    itemOf(pool, group)->setOpen(true);
    ASSERT_TRUE(settle(pool));
    // With a slot chosen, the other two patches can be copied, so the refusal for row 1 comes from
    // its missing file alone.
    pool.selectedDeviceSlot = 0;
    for (int i = 0; i < 3; ++i)
    {
        auto* item = itemOf(pool, group.getChild(i));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->isFileMissing(), i == 1) << i;
        // Nothing is offered that cannot be done.
        EXPECT_EQ(item->canCopyToDevice(), i != 1) << i << ": \"Copy to Device\"";
    }
}

// Listed files go while the program runs (the whole folder, or one file): the next save
// tells how many are missing, once, and marks them, also when an addition made the folder
// again first; the next start tells it again.
TEST_F(PoolSafetyTest, ListedFilesThatAreMissingAreTold)
{
    connectPedal();
    // In the second case the added patch has its file, so the number stays at 3 although the pool
    // then lists four patches.
    const struct
    {
        const char* what;
        bool wholeFolder, byAddition;
        int missing;
    } cases[] = {{"the folder goes, then a rename", true, false, 3},
                 {"the folder goes, then an addition", true, true, 3},
                 {"one file goes, then a rename", false, false, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        startAfresh();
        // The notice has a singular and a plural form, and the test follows the same split: one
        // missing file needs "is", three need "are".
        const auto told =
            c.missing == 1 ? juce::String("1 patch file that the patch pool lists is missing")
                           : juce::String(c.missing) + " patch files that the patch pool lists are missing";
        {
            PatchPoolComponent pool;
            pool.setSize(360, 600);
            ASSERT_TRUE(addThreePatches(pool, "G"));
            auto group = pool.getRootTree().getChild(0);
            itemOf(pool, group)->setOpen(true);
            ASSERT_TRUE(settle(pool));
            EXPECT_TRUE(noticesShown().isEmpty()) << noticesShown().joinIntoString(" | ");

            // Removes the database along with the patch files, so the save that follows has to
            // make the folder again and write the list from memory.
            if (c.wholeFolder)
                getDocumentsFolder().deleteRecursively();
            else
                getPoolPatchFile(getPatchPoolFolder(), group.getChild(1)["filename"]).deleteFile();
            if (c.byAddition)
            {
                auto one = firstPatches(1);
                pool.addPatches(pointersTo(one), -1, false, {});
            }
            else
                group.setProperty("name", "Gone", getApplicationUndoManager());
            ASSERT_TRUE(settle(pool));
            EXPECT_TRUE(pumpUntil([&] { return noticesContaining(told) == 1; }, 10000))
                << noticesShown().joinIntoString(" | ");
            // An addition builds the root's items again, closed.
            itemOf(pool, group)->setOpen(true);
            ASSERT_TRUE(settle(pool));
            // The marks have to match the notice: all three rows when the folder went, only the
            // middle one when a single file did.
            for (int i = 0; i < 3; ++i)
            {
                auto* item = itemOf(pool, group.getChild(i));
                ASSERT_NE(item, nullptr) << i;
                EXPECT_EQ(item->isFileMissing(), c.wholeFolder || i == 1) << i;
            }

            closeNotices();
            // Another save with the same files still missing. Since the notices were closed just
            // before, whatever is shown now would be a repetition.
            group.setProperty("name", "Still gone", getApplicationUndoManager());
            ASSERT_TRUE(settle(pool));
            pump(200);
            EXPECT_TRUE(noticesShown().isEmpty()) << noticesShown().joinIntoString(" | ");
        }
        // A new pool does not know what the old one told, so it tells it again. It can only do so
        // if the list was saved with the missing rows still in it.
        PatchPoolComponent again;
        again.ensureLoaded();
        EXPECT_TRUE(pumpUntil([&] { return noticesContaining(told) == 1; }, 10000))
            << noticesShown().joinIntoString(" | ");
    }
}

// Counts reads of patch files by thread, first while a group opens and then when the pedal's
// effects change.
TEST_F(PoolSafetyTest, CompatibilityIsDecidedWithoutReadingFilesOnTheMessageThread)
{
    connectPedal();
    PatchPoolComponent pool;
    pool.setSize(360, 600);
    auto records = firstPatches(20);
    pool.addPatches(pointersTo(records), -1, false, "G");
    ASSERT_TRUE(settle(pool));

    std::atomic<int> onMessageThread{0}, elsewhere{0};
    // Set only after the addition has settled, so the reads that belong to adding are not counted.
    setPoolFileReadObserverForTesting(
        [&]
        {
            if (juce::MessageManager::getInstance()->isThisTheMessageThread())
                ++onMessageThread;
            else
                ++elsewhere;
        });
    itemOf(pool, pool.getRootTree().getChild(0))->setOpen(true);
    ASSERT_TRUE(settle(pool));
    // At least one read for each of the 20 patches; more are allowed, as the test is about the
    // thread and not the number.
    EXPECT_GE(elsewhere.load(), 20);
    // The pedal's effects change: every open patch is decided again, still elsewhere.
    const int afterOpening = elsewhere.load();
    // The 20 are counted from the value just taken, so a pool that relied on its earlier answers
    // would time out here.
    pool.effectsChanged();
    EXPECT_TRUE(pumpUntil([&] { return elsewhere.load() >= afterOpening + 20; }));
    ASSERT_TRUE(settle(pool));
    EXPECT_GE(elsewhere.load(), afterOpening + 20);
    EXPECT_EQ(onMessageThread.load(), 0);
}

TEST_F(PoolSafetyTest, PoolIsReadInTheBackground)
{
    getPatchPoolFolder().createDirectory();
    auto tree = makeEmptyPatchPool();
    tree.addChild(namedGroup("G"), -1, nullptr);
    juce::MemoryOutputStream bytes;
    tree.writeToStream(bytes);
    databaseFile().replaceWithData(bytes.getData(), bytes.getDataSize());

    PatchPoolComponent pool;
    // Built without reading it; the tree comes in on its own, or when first asked for.
    EXPECT_FALSE(pool.isLoaded());
    // Watches isLoaded and leaves getRootTree alone, since asking for the tree would load it at
    // once and hide a background load that never comes.
    ASSERT_TRUE(pumpUntil([&pool] { return pool.isLoaded(); }, 10000));
    EXPECT_EQ(pool.getRootTree().getNumChildren(), 1);
}

// Drops three readable files and then two unreadable ones on the root, with an observer that notes
// any read on the message thread.
TEST_F(PoolSafetyTest, FilesDroppedOnThePoolAreReadOffTheMessageThread)
{
    connectPedal();
    auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("dropped-on-pool");
    folder.deleteRecursively();
    const auto readable = writePatchFiles(folder, 3);
    folder.getChildFile("cut.kptc").replaceWithText("x");
    folder.getChildFile("cut 2.kptc").replaceWithText("y");
    const juce::StringArray unreadable{folder.getChildFile("cut.kptc").getFullPathName(),
                                       folder.getChildFile("cut 2.kptc").getFullPathName()};

    std::atomic<int> onMessageThread{0};
    setPoolFileReadObserverForTesting(
        [&]
        {
            if (juce::MessageManager::getInstance()->isThisTheMessageThread())
                ++onMessageThread;
        });
    PatchPoolComponent pool;
    ASSERT_TRUE(settle(pool));
    auto* root = dynamic_cast<PatchPoolItem*>(pool.getTreeView().getRootItem());
    ASSERT_NE(root, nullptr);
    // Calls the tree item's drop handler directly with index 0. Waiting for the pool to settle
    // keeps the second drop from overlapping the first.
    root->filesDropped(readable, 0);
    ASSERT_TRUE(settle(pool));
    // None of several readable: still an empty new group, placed first.
    root->filesDropped(unreadable, 0);
    ASSERT_TRUE(settle(pool));
    auto tree = pool.getRootTree();
    // Both drops were placed at index 0, so the later, empty group comes first and has pushed the
    // group of three to index 1.
    ASSERT_EQ(tree.getNumChildren(), 2);
    EXPECT_EQ(tree.getChild(0)["name"].toString(), "New Patch Group 2");
    EXPECT_EQ(tree.getChild(0).getNumChildren(), 0);
    EXPECT_EQ(tree.getChild(1).getNumChildren(), 3);
    EXPECT_EQ(onMessageThread.load(), 0);
    // The count covers the second drop alone; the three files read before it are not part of the
    // total.
    EXPECT_EQ(noticesContaining("2 of 2 patch files could not be imported"), 1);
}

// A patch file leaves the pool only once the list that forgets it is saved; a delete that
// cannot be saved, or whose file cannot be moved, deletes nothing.
TEST_F(PoolSafetyTest, DeleteThatCannotBeSavedOrMovedDeletesNothing)
{
    connectPedal();
    const struct
    {
        const char* what;
        bool saveFails;
        const char* told;
    } cases[] = {{"the save fails", true, "could not be saved, so the selected patches were not deleted"},
                 {"a move fails", false, "were not deleted: their files could not be moved"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        startAfresh();
        {
            PatchPoolComponent pool;
            ASSERT_TRUE(addThreePatches(pool));
            const auto before = readDatabase();
            const auto filesBefore = poolPatchFiles().size();
            if (c.saveFails)
                UserFileWriter::setFaultForTesting(
                    [](const juce::File& target) { return target.getFileName() == "PatchPool.db" ? 0 : -1; });
            else
            {
                // The second of three files, refused wherever it is moved from. The others can
                // still move, so a pool that stopped half-way would show in the file count below.
                const auto stuck = pool.getRootTree().getChild(0).getChild(1)["filename"].toString();
                setPoolFileMoveFaultForTesting([stuck](const juce::File& source)
                                               { return source.getFileName() == stuck; });
            }
            selectOnly(pool, pool.getRootTree().getChild(0));
            pool.deleteSelected();
            // Both hooks can go as soon as deleteSelected returns, because the save and the moves
            // it depends on happen within the call.
            UserFileWriter::setFaultForTesting(nullptr);
            setPoolFileMoveFaultForTesting(nullptr);

            EXPECT_TRUE(pool.getRootTree().isEquivalentTo(before));
            EXPECT_EQ(poolPatchFiles().size(), filesBefore);
            // A delete that was taken back must not stay behind as a step that Redo could carry
            // out after all.
            EXPECT_FALSE(getApplicationUndoManager()->canRedo());
            EXPECT_EQ(noticesContaining(c.told), 1);
            ASSERT_TRUE(pumpUntil([&pool] { return databaseMatches(pool); }, 10000));
            // Nothing changed, so nothing else is told (no save failure of changes that were not made).
            ASSERT_TRUE(settle(pool));
            pump(100);
            EXPECT_EQ(noticesShown().size(), 1) << noticesShown().joinIntoString(" | ");
        }
        // The trash went at the end; every listed file is still there.
        PatchPoolComponent again;
        // Starts from the disk alone: the list there must still hold the group, and the closing of
        // the first pool must not have taken a listed file with it.
        ASSERT_TRUE(settle(again));
        ASSERT_EQ(again.getRootTree().getNumChildren(), 1);
        for (const auto& patch : again.getRootTree().getChild(0))
            EXPECT_TRUE(getPoolPatchFile(getPatchPoolFolder(), patch["filename"]).existsAsFile());
    }
}

// Dragged out on a full disk: no cut copy is handed over, and the user hears of it. A
// writer's temporary file left by a kill is gone at the next start.
TEST_F(PoolSafetyTest, DragOutCopiesAreCheckedAndKilledSavesLeaveNothing)
{
    connectPedal();
    {
        PatchPoolComponent pool;
        auto records = firstPatches(2);
        pool.addPatches(pointersTo(records), -1, false, "Two");
        ASSERT_TRUE(settle(pool));
        auto group = pool.getRootTree().getChild(0);
        const auto secondName = group.getChild(1)["name"].toString();
        // The copies are named by their position and the patch, so "2 - " picks the second alone
        // and cuts it after 4 bytes.
        UserFileWriter::setFaultForTesting([](const juce::File& target)
                                           { return target.getFileName().startsWith("2 - ") ? 4 : -1; });
        selectOnly(pool, group);
        juce::StringArray files;
        bool canMove = false;
        const juce::DragAndDropTarget::SourceDetails details({}, nullptr, {});
        // For a dragged group one folder is handed over with the copies in it. The drag still goes
        // ahead with the one copy that is whole.
        ASSERT_TRUE(pool.shouldDropFilesWhenDraggedExternally(details, files, canMove));
        const juce::File folder(files[0]);
        EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFiles), 1);
        EXPECT_FALSE(folder.getChildFile("2 - " + secondName + ".kptc").exists());
        EXPECT_TRUE(pumpUntil(
            [&] { return noticesContaining("1 of 2 patch files could not be copied for the drag") == 1; },
            10000));
        UserFileWriter::setFaultForTesting(nullptr);
    }
    // Put there after the first pool has closed, as a writer stopped part-way would leave it, so
    // only the next start can remove it.
    const auto stale = getPatchPoolFolder().getChildFile(".PatchPool.db.part.tmp");
    ASSERT_TRUE(stale.replaceWithText("half a database"));
    PatchPoolComponent again;
    ASSERT_TRUE(settle(again));
    EXPECT_FALSE(stale.exists());
    // The group "Two" comes from the real database, which the half-written file must not replace.
    EXPECT_EQ(again.getRootTree().getNumChildren(), 1);
}

// Undo of an addition puts its files aside in the trash, and Redo brings them back. When
// the trash takes no file, Undo leaves it in its place; when a file cannot come back, Redo
// refuses and says so. Either way no row is listed without its file.
TEST_F(PoolSafetyTest, RedoOfAnAdditionNeverListsARowWithoutItsFile)
{
    connectPedal();
    auto* undo = getApplicationUndoManager();
    auto records = firstPatches(2);
    // rowsAfterRedo counts groups at the root: 1 when the addition came back, 0 when Redo refused.
    // A null in told means that no notice at all may appear.
    const struct
    {
        const char* what;
        bool trashRefusesAtUndo, poolRefusesAtRedo;
        int rowsAfterRedo;
        const char* told;
    } cases[] = {{"the trash takes no file", true, false, 1, nullptr},
                 {"a file cannot come back", false, true, 0, "could not be put back into the pool"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        startAfresh();
        PatchPoolComponent pool;
        pool.addPatches(pointersTo(records), -1, false, "Two");
        ASSERT_TRUE(settle(pool));
        ASSERT_EQ(poolPatchFiles().size(), 2);

        const auto refuseEveryMove = [](const juce::File&) { return true; };
        if (c.trashRefusesAtUndo)
            setPoolFileMoveFaultForTesting(refuseEveryMove);
        ASSERT_TRUE(undo->undo());
        setPoolFileMoveFaultForTesting(nullptr);
        EXPECT_EQ(pool.getRootTree().getNumChildren(), 0);
        // The rows are gone in both cases. Where the trash refused, the two files stay in the pool
        // folder, and Redo can list them again without moving anything.
        EXPECT_EQ(poolPatchFiles().size(), c.trashRefusesAtUndo ? 2 : 0);

        if (c.poolRefusesAtRedo)
            setPoolFileMoveFaultForTesting(refuseEveryMove);
        // The result is not asserted, as one of the cases is meant to refuse; rows, files and
        // notices decide below.
        undo->redo();
        setPoolFileMoveFaultForTesting(nullptr);
        ASSERT_TRUE(settle(pool));
        EXPECT_EQ(pool.getRootTree().getNumChildren(), c.rowsAfterRedo);
        // Has nothing to go through when Redo refused, so it tests the first case, where the rows
        // came back.
        for (const auto& group : pool.getRootTree())
            for (const auto& patch : group)
                EXPECT_TRUE(getPoolPatchFile(getPatchPoolFolder(), patch["filename"]).existsAsFile())
                    << patch["filename"].toString();
        if (c.told != nullptr)
            EXPECT_TRUE(pumpUntil([&] { return noticesContaining(c.told) > 0; }, 10000));
        pump(50); // a second notice, or one for nothing, would come now
        if (c.told != nullptr)
            EXPECT_EQ(noticesContaining(c.told), 1) << noticesShown().joinIntoString(" | ");
        else
            EXPECT_TRUE(noticesShown().isEmpty()) << noticesShown().joinIntoString(" | ");
    }
}

// A refused delete in the IR pool costs nothing of the patch pool's deletion before it: the
// patches come back with their files on Undo, and a refused save is told once.
TEST_F(PoolSafetyTest, ARefusedDeleteInTheOtherPoolLeavesThisDeletionUndoable)
{
    connectPedal();
    auto* undo = getApplicationUndoManager();
    IRPoolComponent irPool;
    irPool.addFiles({makeSourceWave("safety-sources", "Hall", 0x33)}, -1);
    ASSERT_EQ(irPool.getRootTree().getNumChildren(), 1);
    PatchPoolComponent pool;
    ASSERT_TRUE(addThreePatches(pool));
    const auto before = pool.getRootTree().createCopy();
    selectOnly(pool, pool.getRootTree().getChild(0));
    pool.deleteSelected();
    ASSERT_TRUE(settle(pool));
    ASSERT_TRUE(poolPatchFiles().isEmpty());

    // Only the list of the IR pool fails to save; the patch pool's database is written as usual.
    UserFileWriter::setFaultForTesting([](const juce::File& target)
                                       { return target.getFileName() == "IRPool.db" ? 0 : -1; });
    irPool.getTreeView().clearSelectedItems();
    irPool.getTreeView().getRootItem()->getSubItem(0)->setSelected(true, true);
    irPool.deleteSelected();
    UserFileWriter::setFaultForTesting(nullptr);
    EXPECT_EQ(irPool.getRootTree().getNumChildren(), 1);
    ASSERT_TRUE(pumpUntil([] { return !noticesShown().isEmpty(); }, 10000));
    pump(100);
    // All notices are joined and compared as a whole, so a second notice of either pool would
    // break the match as surely as a wrong text.
    EXPECT_EQ(noticesShown().joinIntoString(" | "),
              "The IR pool could not be saved, so the selected IRs were not deleted. Please check the disk.");
    closeNotices();

    // A single undo brings the patches back, which shows that the refused IR delete left no step
    // of its own on top of the patch deletion.
    ASSERT_TRUE(undo->undo());
    ASSERT_TRUE(settle(pool));
    EXPECT_TRUE(pool.getRootTree().isEquivalentTo(before));
    EXPECT_EQ(poolPatchFiles().size(), 3);
    EXPECT_TRUE(pumpUntil([&pool] { return databaseMatches(pool); }, 10000));
}
