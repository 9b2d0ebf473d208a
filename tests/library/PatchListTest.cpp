// SPDX-License-Identifier: GPL-3.0-or-later
#include "PatchListFixture.h"
#include "library/PatchPageComponent.h"
#include "library/PatchPoolComponent.h"
#include "library/PatchPoolItem.h"

namespace
{
// Exercises the patch list, the patch page and the pool against a connected simulated pedal. A
// test moves rows, drops files, edits cells or restores a backup, then pumps messages until the
// pedal's slots match an expected set, because the writes finish some time after the call that
// starts them. The expected sets are built from the slots saved in the fixture's set-up or just
// before the change. Undo goes through the application's undo manager, so it takes the same
// asynchronous path back to the pedal.
constexpr int rowHeight = 56, headerHeight = 35;

/** A y inside the lower half of a row, which drops into the gap below it. */
int yBelowRow(int row)
{
    // For row 3 this is 35 + 168 + 28 + 4 = 235: the row spans 203 to 258 and its middle is 231,
    // so the point lies just past the middle and the nearest gap is 4.
    return headerHeight + row * rowHeight + rowHeight / 2 + 4;
}

// Entry i of order is the old slot whose patch ends up in slot i; slots past the end of order keep
// their own. So {1, 2, 0} puts old slot 1 first and old slot 0 third, and leaves slot 3 onwards
// alone. For a move, order must hold each number from 0 to its size less one exactly once, or a
// patch would be doubled.
std::vector<std::vector<uint8_t>> reordered(const std::vector<std::vector<uint8_t>>& slots,
                                            const std::vector<int>& order)
{
    std::vector<std::vector<uint8_t>> result;
    for (int i : order)
        result.push_back(slots[static_cast<size_t>(i)]);
    for (size_t i = result.size(); i < slots.size(); ++i)
        result.push_back(slots[i]);
    return result;
}
} // namespace

class PatchListTest : public PatchListFixture
{
protected:
    void selectRows(std::initializer_list<int> rows)
    {
        // The rows are added one by one without clearing the others, so a selection left from an
        // earlier step has to go first.
        list->deselectAllRows();
        for (int row : rows)
            list->selectRow(row, false, false);
    }
};

TEST_F(PatchListTest, RowsMovedToTheTopReachThePedalAndUndoRestoresThem)
{
    selectRows({2, 5, 9});
    list->moveSelectedRowsTo(0);
    EXPECT_TRUE(waitForSlots(reordered(original, {2, 5, 9, 0, 1, 3, 4, 6, 7, 8})));

    ASSERT_TRUE(getApplicationUndoManager()->undo());
    EXPECT_TRUE(waitForSlots(original));
}

TEST_F(PatchListTest, UndoAfterADisconnectWritesNothingAndSaysSo)
{
    selectRows({0});
    // The gap is counted before the moved row is taken out: row 0 dropped at gap 3 lands in slot
    // 2, behind old rows 1 and 2.
    list->moveSelectedRowsTo(3);
    const auto moved = reordered(original, {1, 2, 0});
    ASSERT_TRUE(waitForSlots(moved));
    ASSERT_TRUE(getApplicationUndoManager()->canUndo());

    device().disconnect();
    ASSERT_TRUE(pumpUntil([] { return device().getState() != DeviceState::Connected; }, 10000));
    // The history stays (pool steps may still be undone); the pedal's step does nothing.
    ASSERT_TRUE(settleDeviceNotifications());
    ASSERT_TRUE(getApplicationUndoManager()->canUndo());
    EXPECT_TRUE(getApplicationUndoManager()->undo());
    EXPECT_TRUE(pumpUntil([] { return noticesContaining("disconnected since") == 1; }, 10000));
    // A write queued by mistake would need time to arrive, so the slots are compared after a
    // further wait.
    pump(300);
    EXPECT_EQ(pedalSlots(), moved);
}

TEST_F(PatchListTest, RowsDroppedAtAGapOfTheSelectionLandInOrder)
{
    const struct
    {
        std::initializer_list<int> selected;
        int gap;
        // Unselected rows above the gap stay ahead of the block and the rest follow it. For {2, 3,
        // 5} at gap 3, rows 0 and 1 come first, then 2, 3 and 5, then 4. In the second case the
        // block already sits at its gap, so the order does not change.
        std::vector<int> order;
    } cases[] = {{{2, 3, 5}, 3, {0, 1, 2, 3, 5, 4}}, {{1, 2}, 2, {0, 1, 2}}, {{0, 4}, 4, {1, 2, 3, 0, 4}}};
    for (const auto& c : cases)
    {
        // Each case starts from what the previous one left on the pedal, so its expectation cannot
        // be built from the original slots.
        const auto before = pedalSlots();
        selectRows(c.selected);
        list->moveSelectedRowsTo(c.gap);
        EXPECT_TRUE(waitForSlots(reordered(before, c.order))) << "gap " << c.gap;
        // The next case selects by row number, so the rows must match the new slots first.
        list->rebuildRows();
    }
}

TEST_F(PatchListTest, PatchFileDroppedOnARowFillsThatSlot)
{
    auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("dropped");
    folder.deleteRecursively();
    // One file, holding the patch of slot 7.
    const auto files = writePatchFiles(folder, 1, 7);

    // One file of another type is enough to turn the whole drag away.
    EXPECT_FALSE(list->isInterestedInFileDrag({files[0], "notes.txt"}));
    ASSERT_TRUE(list->isInterestedInFileDrag(files));
    list->fileDragEnter(files, 10, yBelowRow(3));
    // The marker shows gap 4, yet the drop below fills slot 3: files replace the patch of the row
    // under the pointer and are not inserted at the gap.
    EXPECT_EQ(list->getDropGap(), 4);
    list->filesDropped(files, 10, yBelowRow(3));
    EXPECT_TRUE(list->isImporting());

    auto expected = original;
    expected[3] = original[7];
    EXPECT_TRUE(waitForSlots(expected));
    EXPECT_TRUE(pumpUntil([this] { return !list->isImporting(); }, 10000));
}

// With the editor open, the patches a drop replaced are written back whole by its undo,
// and the batch is not told as written while the slots still hold the files.
TEST_F(PatchListTest, UndoOfADropWithTheEditorOpenWritesThePatchesBackWhole)
{
    auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("dropped-editing");
    folder.deleteRecursively();
    const auto files = writePatchFiles(folder, 3, 7);
    std::vector<std::string> names;
    for (int slot = 3; slot < 6; ++slot)
        names.push_back(devicePatch(slot).name);
    device().enterEditMode();
    ASSERT_TRUE(device().editMode);

    list->filesDropped(files, 10, yBelowRow(3));
    auto expected = original;
    for (int i = 0; i < 3; ++i)
        expected[static_cast<size_t>(3 + i)] = original[static_cast<size_t>(7 + i)];
    ASSERT_TRUE(waitForSlots(expected));
    ASSERT_TRUE(pumpUntil([this] { return !list->isImporting(); }, 10000));
    // Taken after the drop, so the check below shows that the undo leaves the name of the patch
    // being edited as it was at this point.
    const std::string editedName = devicePatch(device().editingPatchIndex).name;

    ASSERT_TRUE(getApplicationUndoManager()->undo());
    EXPECT_TRUE(waitForSlots(original));
    for (int slot = 3; slot < 6; ++slot)
        EXPECT_EQ(devicePatch(slot).name, names[static_cast<size_t>(slot - 3)]) << "slot " << slot;
    EXPECT_EQ(devicePatch(device().editingPatchIndex).name, editedName);
    EXPECT_TRUE(noticesShown().isEmpty()) << noticesShown().joinIntoString("\n");
}

TEST_F(PatchListTest, RenamedPatchReachesThePedal)
{
    // Column 2 holds the name and column 3 the comment.
    list->cellTextEdited(2, 4, "Renamed");
    list->cellTextEdited(3, 4, "A comment");
    EXPECT_TRUE(pumpUntil(
        [this]
        {
            // An idle queue alone does not prove the text arrived, so the pedal's own slot is
            // parsed as well. rfind at position 0 tests for a prefix, which lets padding after the
            // text pass.
            quorvel::simpedal::PedalPatchContents contents;
            return PatchWriteQueue::getInstance().isIdle() && pedal->getSlotContents(4, contents) &&
                   contents.name.rfind("Renamed", 0) == 0 &&
                   contents.englishComment.rfind("A comment", 0) == 0;
        }));
    EXPECT_EQ(devicePatch(4).name, "Renamed");

    // Out-of-range rows (stale after a rebuild) change nothing.
    list->cellTextEdited(2, 1000, "Nowhere");
    // Both bad row numbers must leave -1 as the last selected row, not the number passed in.
    list->selectedRowsChanged(-1);
    list->selectedRowsChanged(1000);
    EXPECT_EQ(list->getLastSelectedRow(), -1);
}

TEST_F(PatchListTest, BackupAllThenRestoreAllGivesTheSamePatches)
{
    list.reset();
    PatchPageComponent page;
    page.setSize(1400, 800);
    ASSERT_TRUE(page.getBackupButton().isEnabled());
    page.buttonClicked(&page.getBackupButton());
    ASSERT_TRUE(settle(page.getPool()));
    auto root = page.getPool().getRootTree();
    ASSERT_EQ(root.getNumChildren(), 1);
    ASSERT_EQ(root.getChild(0).getNumChildren(), static_cast<int>(original.size()));
    EXPECT_TRUE(root.getChild(0)["name"].toString().startsWith("Backup_"));

    auto& rows = page.getList();
    rows.rebuildRows();
    // Row 0 is selected alone and goes to gap 10, which is slot 9 once it has left the top.
    // Without this change the restore would have nothing to prove.
    rows.selectRow(0, false, true);
    rows.moveSelectedRowsTo(10);
    ASSERT_TRUE(waitForSlots(reordered(original, {1, 2, 3, 4, 5, 6, 7, 8, 9, 0})));

    auto* group = page.getPool().getTreeView().getRootItem()->getSubItem(0);
    group->setSelected(true, true);
    // The restore works on the selected group, so the selection is confirmed before it starts.
    ASSERT_TRUE(page.getPool().isBackupGroupSelected());
    page.getPool().restoreBackup();
    EXPECT_TRUE(page.getPool().isRestorePending());
    EXPECT_TRUE(waitForSlots(original));
    EXPECT_TRUE(pumpUntil([&page] { return !page.getPool().isRestorePending(); }, 10000));
}

TEST_F(PatchListTest, BusyNoticeClosesWhenThePedalGoesAway)
{
    PatchPoolComponent pool;
    auto a = devicePatch(0), b = devicePatch(1);
    pool.addPatches({&a, &b}, -1, true, {});
    ASSERT_TRUE(settle(pool));
    pool.getTreeView().getRootItem()->getSubItem(0)->setSelected(true, true);
    pool.restoreBackup();
    // The restore must still be under way when the pedal goes, or the wait below would pass
    // without testing anything.
    ASSERT_TRUE(pool.isRestorePending());
    device().disconnect();
    EXPECT_TRUE(pumpUntil([&pool] { return !pool.isRestorePending(); }, 10000));
}

TEST_F(PatchListTest, ColumnsFitBesideTheVerticalScrollBar)
{
    // The list was sized before its rows came, as on the page: the rows bring the vertical
    // scroll bar, and the columns must shrink to the narrower width instead of needing a
    // horizontal one.
    ASSERT_TRUE(list->getVerticalScrollBar().isVisible());
    EXPECT_FALSE(list->getHorizontalScrollBar().isVisible());
    EXPECT_EQ(list->getHeader().getTotalWidth(), list->getVisibleContentWidth());

    device().disconnect();
    // The rows go when the disconnect has been notified, so the scroll bar and the column widths
    // can be checked only after the list is empty.
    ASSERT_TRUE(pumpUntil([this] { return list->getNumRows() == 0; }, 10000));
    EXPECT_FALSE(list->getVerticalScrollBar().isVisible());
    EXPECT_EQ(list->getHeader().getTotalWidth(), list->getVisibleContentWidth()) << "wide again without rows";
}

// The editor's list is filled by a notification of the device: a patch chosen before its
// row came is selected, and edited, once the rows are there.
TEST_F(PatchListTest, APatchChosenBeforeTheRowsCameIsSelectedWhenTheyCome)
{
    PatchListComponent editorList(1);
    editorList.setSize(1000, 800);
    ASSERT_EQ(editorList.getNumRows(), 0);
    // With no rows there is nothing to select yet, so the list has to remember 5 until the rows
    // arrive.
    editorList.selectRowAndMakeCurrent(5);
    EXPECT_EQ(editorList.getSelectedRow(0), -1);

    editorList.effectsChanged(); // as the device tells it
    ASSERT_TRUE(pumpUntil([&] { return editorList.getNumRows() == patchCount(); }));
    EXPECT_EQ(editorList.getSelectedRow(0), 5);
    EXPECT_EQ(editorList.getCurrentRow(), 5);
    // Making the row current also moves the device to that patch, which happens later than the
    // selection.
    EXPECT_TRUE(pumpUntil([] { return device().editingPatchIndex == 5; }));
    // Notifications still queued are run while the local list exists.
    ASSERT_TRUE(settleDeviceNotifications());
}
