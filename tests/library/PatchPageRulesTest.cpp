// SPDX-License-Identifier: GPL-3.0-or-later
// The patch page's specified rules that one-line changes used to pass unseen.
#include "LibraryFixture.h"
#include "app/QVEditableLabelCellComponent.h"
#include "library/ChangeDevicePatchNameComment.h"
#include "library/PatchPageComponent.h"
#include "library/PatchPoolItem.h"
#include "library/WritePatchToDeviceUndoAction.h"
#include "online/KdlModel.h"

namespace
{
// Drives the patch page, its list and the patch pool against the fixture's pedal and checks the
// names, order, numbers and notices that come out. Tests that take patches from the pedal call
// connectPedal() first. Adding, importing and writing finish later on, so a test waits with
// settle(), pumpUntil() or waitForSlots() before it looks at the result. Patches go to the pool as
// pointers made by pointersTo(), which point into the test's own vector; that vector must neither
// grow nor go away while they are in use.
std::vector<PatchRecord*> pointersTo(std::vector<PatchRecord>& records)
{
    std::vector<PatchRecord*> pointers;
    for (auto& record : records)
        pointers.push_back(&record);
    return pointers;
}
} // namespace

TEST_F(LibraryTest, UndoingANewGroupKeepsTheNextGroupNumber)
{
    connectPedal();
    PatchPoolComponent pool;
    std::vector<PatchRecord> records{devicePatch(0), devicePatch(1)};
    pool.addPatches(pointersTo(records), -1, false, {});
    ASSERT_TRUE(settle(pool));
    auto root = pool.getRootTree();
    ASSERT_EQ(root.getChild(0)["name"].toString(), "New Patch Group 1");
    ASSERT_TRUE(getApplicationUndoManager()->undo());
    EXPECT_EQ(root.getNumChildren(), 0);
    // The counter holds the number for the next group: naming group 1 raised it to 2, and the undo
    // takes the group away but not the count. The second add therefore makes "New Patch Group 2",
    // and number 1 is not given twice.
    EXPECT_EQ(static_cast<int>(root["GroupCount"]), 2);
    pool.addPatches(pointersTo(records), -1, false, {});
    ASSERT_TRUE(settle(pool));
    EXPECT_EQ(root.getChild(0)["name"].toString(), "New Patch Group 2");
}

TEST_F(LibraryTest, BackupGroupGoesLastWithTheModelAndTimeInItsName)
{
    connectPedal();
    PatchPoolComponent pool;
    pool.setSize(360, 600);
    std::vector<PatchRecord> records{devicePatch(0), devicePatch(1)};
    pool.addPatches(pointersTo(records), -1, false, "A");
    pool.addPatches(pointersTo(records), -1, false, "B");
    ASSERT_TRUE(settle(pool));
    auto root = pool.getRootTree();
    // With group A selected, a place taken from the selection would show up here; the backup must
    // still come after A and B, at index 2.
    pool.getTreeView().getRootItem()->getSubItem(0)->setSelected(true, true);

    // The name holds the time to the minute, read somewhere inside the add. If that starts at
    // 14:05:59 and ends at 14:06:01, both _14_05 and _14_06 are right, so the clock is read on
    // both sides.
    const auto before = juce::Time::getCurrentTime();
    pool.addPatches(pointersTo(records), -1, true, {});
    ASSERT_TRUE(settle(pool));
    const auto after = juce::Time::getCurrentTime();
    ASSERT_EQ(root.getNumChildren(), 3);
    const auto backup = root.getChild(2);
    EXPECT_EQ(static_cast<int>(backup["isBackup"]), 1);
    // Stands in the expected name when the pedal has no entry in the model list.
    juce::String model = "---";
    if (auto* entry = device().findModelListEntry())
        model = juce::String::fromUTF8(entry->modelName.c_str());
    const auto name = backup["name"].toString();
    EXPECT_TRUE(name == "Backup_" + model + "_" + before.formatted("%Y%m%d_%H_%M") ||
                name == "Backup_" + model + "_" + after.formatted("%Y%m%d_%H_%M"))
        << name;
}

TEST_F(LibraryTest, PatchFilesAreKnownByTheirExtensionInAnyCase)
{
    connectPedal();
    auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("cases");
    folder.deleteRecursively();
    juce::StringArray files;
    const char* names[] = {"A.kptc", "B.KPTC", "C.Kptc"};
    for (int i = 0; i < 3; ++i)
    {
        auto written = writePatchFile(devicePatch(i), folder, false, {});
        auto renamed = folder.getChildFile(names[i]);
        // Only the case of the extension may differ between the files, so each is written as a
        // real patch first and then moved to its test name.
        ASSERT_TRUE(written.moveFileTo(renamed));
        files.add(renamed.getFullPathName());
    }
    folder.getChildFile("D.txt").replaceWithText("no patch");
    files.add(folder.getChildFile("D.txt").getFullPathName());

    PatchPoolComponent pool;
    // Four files go in and three patches come out: the import passes over D.txt and still takes
    // the others.
    pool.importPatchFiles(files, "Cases", false);
    ASSERT_TRUE(settle(pool));
    ASSERT_EQ(pool.getRootTree().getNumChildren(), 1);
    EXPECT_EQ(pool.getRootTree().getChild(0).getNumChildren(), 3);

    auto* root = dynamic_cast<PatchPoolItem*>(pool.getTreeView().getRootItem());
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->isInterestedInFileDrag({files[1], files[2]}));
    // A drag is stricter than an import: one file that is no patch, here D.txt beside A.kptc,
    // makes the root refuse the whole drag.
    EXPECT_FALSE(root->isInterestedInFileDrag({files[0], files[3]}));
}

TEST_F(LibraryTest, BackupAndRestoreAreOffWhileNoPedalIsConnected)
{
    PatchPageComponent page;
    // Connected comes back before each of the first three off states, so each of them has to
    // switch the buttons off anew.
    const struct
    {
        int state;
        bool enabled;
    } steps[] = {{DeviceState::Connected, true}, {DeviceState::Disconnected, false},
                 {DeviceState::Connected, true}, {DeviceState::PortsGone, false},
                 {DeviceState::Connected, true}, {DeviceState::RestoringDefaults, false},
                 {DeviceState::Error, false}};
    // Each state is waited for as handled by the page, not for the buttons: a state that
    // leaves them as they were (Error) would otherwise pass before the page saw it.
    for (const auto& step : steps)
    {
        // Connected comes up three times, so an earlier entry must not count for this step. The
        // search starts at the length the record had before the state was set, and fetches the
        // record and its iterators afresh on each try because it grows meanwhile.
        const auto handledBefore = page.getHandledStates().size();
        device().setState(step.state);
        ASSERT_TRUE(pumpUntil(
            [&]
            {
                const auto& handled = page.getHandledStates();
                return std::find(handled.begin() + static_cast<long>(handledBefore), handled.end(),
                                 step.state) != handled.end();
            },
            10000))
            << "state " << step.state;
        EXPECT_EQ(page.getBackupButton().isEnabled(), step.enabled) << "state " << step.state;
        EXPECT_EQ(page.getRestoreButton().isEnabled(), step.enabled) << "state " << step.state;
    }
}

TEST_F(LibraryTest, RowsDraggedOutAreNumberedFromOneInRowOrder)
{
    connectPedal();
    PatchPageComponent page;
    page.setSize(1400, 800);
    auto& list = page.getList();
    list.rebuildRows();
    // The last argument keeps the rows selected so far. The gap at row 2 makes numbers counted
    // from one differ from the rows' own numbers.
    for (int row : {1, 3, 4})
        list.selectRow(row, false, false);
    juce::StringArray files;
    bool canMove = false;
    // The drag hands over one path, a folder, and the patch files lie inside it.
    ASSERT_TRUE(page.shouldDropFilesWhenDraggedExternally({"PatchListRows", &list, {}}, files, canMove));
    ASSERT_EQ(files.size(), 1);
    auto written = juce::File(files[0]).findChildFiles(juce::File::findFiles, false, "*.kptc");
    // A folder listing has no promised order; sorted by their leading numbers, the files line up
    // with rows[].
    written.sort();
    ASSERT_EQ(written.size(), 3);
    const int rows[] = {1, 3, 4};
    for (int i = 0; i < 3; ++i)
    {
        const auto patch = devicePatch(rows[i]);
        // For i = 1 the row is 3, so the file is "2 - " and the name of the patch in slot 3.
        EXPECT_EQ(written[i].getFileName(),
                  juce::String(i + 1) + " - " + juce::String::fromUTF8(patch.name.c_str()) + ".kptc");
        juce::MemoryBlock bytes;
        written[i].loadFileAsData(bytes);
        // The file holds the patch's raw data and nothing around it.
        EXPECT_EQ(bytes, *patch.rawData);
    }
}

TEST_F(LibraryTest, PoolPatchWrittenToSlotMinusOneGoesToSlotZero)
{
    connectPedal();
    auto expected = pedalSlots();
    // Slot 0 takes slot 7's patch and the rest of the expectation stays as the pedal holds it now.
    expected[0] = expected[7];
    auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("minus");
    folder.deleteRecursively();
    const auto file = writePatchFile(devicePatch(7), folder, false, {});
    auto* undo = getApplicationUndoManager();
    undo->beginNewTransaction();
    // The undo manager takes ownership of the action, so the test must not delete it.
    undo->perform(new WritePatchToDeviceUndoAction(file, -1));
    EXPECT_TRUE(waitForSlots(expected));
}

TEST_F(LibraryTest, UndoingANameAndCommentChangeRestoresBoth)
{
    connectPedal();
    const auto original = devicePatch(4);
    auto* undo = getApplicationUndoManager();
    undo->beginNewTransaction();
    undo->perform(new ChangeDevicePatchNameComment(4, "Renamed", "New words", false));
    // Asks the simulated pedal itself, and only once the write queue is idle, so a change the
    // program has merely noted for itself does not pass. Trailing blanks are cut on both sides, so
    // padding makes no difference.
    auto slotIs = [this](const std::string& name, const std::string& comment)
    {
        return pumpUntil(
            [&]
            {
                quorvel::simpedal::PedalPatchContents contents;
                return PatchWriteQueue::getInstance().isIdle() && pedal->getSlotContents(4, contents) &&
                       juce::String(contents.name).trimEnd() == juce::String(name).trimEnd() &&
                       juce::String(contents.englishComment).trimEnd() == juce::String(comment).trimEnd();
            },
            20000);
    };
    // The slot held the original before the rename as well, so the check after the undo proves
    // something only if the new words were seen there first.
    ASSERT_TRUE(slotIs("Renamed", "New words"));
    ASSERT_TRUE(undo->undo());
    EXPECT_TRUE(slotIs(original.name, original.comment));
    EXPECT_EQ(devicePatch(4).name, original.name);
    EXPECT_EQ(devicePatch(4).comment, original.comment);
}

TEST_F(LibraryTest, PatchNameCellTakesAtMostTenCharacters)
{
    connectPedal();
    PatchListComponent list(0);
    list.setSize(1000, 800);
    list.rebuildRows();
    // With no old cell passed in, the list makes a new one, and the caller owns it.
    std::unique_ptr<juce::Component> cell(list.refreshComponentForCell(0, 2, false, nullptr));
    auto* label = dynamic_cast<QVEditableLabelCellComponent*>(cell.get());
    ASSERT_NE(label, nullptr);
    label->setSize(192, 56);
    // The label has a text editor only while it is being edited.
    label->showEditor();
    auto* editor = label->getCurrentTextEditor();
    ASSERT_NE(editor, nullptr);
    // The old name is selected so that the insert replaces it and it uses up none of the ten
    // places. Of the fourteen letters put in, KLMN are cut.
    editor->selectAll();
    editor->insertTextAtCaret("ABCDEFGHIJKLMN");
    EXPECT_EQ(editor->getText(), "ABCDEFGHIJ");
    // True throws the typed text away, so closing the editor does not rename the patch.
    label->hideEditor(true);
}

TEST_F(LibraryTest, PageTellsAFailedBatchOfThePedalOnceWithItsCounts)
{
    PatchPageComponent page;
    // A batch written in full, 10 of 10 with no stopped step, must bring no notice.
    PatchBatchResult confirmed;
    confirmed.written = confirmed.total = 10;
    page.patchBatchFinished(confirmed);
    PatchBatchResult cut;
    cut.written = 3;
    cut.total = 10;
    cut.stoppedStep = PatchBatchResult::Step::write;
    cut.stopped = PedalOutcome::of(PedalOutcome::Kind::notAnswered);
    cut.stoppedAt = 3;
    page.patchBatchFinished(cut);
    EXPECT_TRUE(pumpUntil([] { return noticesContaining("3 of 10 patches were written") == 1; }, 10000));
    // The full batch was reported first, so a single notice shows both that it stayed silent and
    // that the cut one was told only once.
    EXPECT_EQ(noticesShown().size(), 1);
}
