// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/PatchListComponent.h"

#include "app/AppFont.h"
#include "app/DeviceStatusMessage.h"
#include "app/EmbeddedImage.h"
#include "app/MenuChoice.h"
#include "app/MessageThreadHandOff.h"
#include "app/QVDialogComponent.h"
#include "app/QVEditableLabelCellComponent.h"
#include "device/QV.h"
#include "library/ApplicationUndoManager.h"
#include "library/ChangeDevicePatchNameComment.h"
#include "library/DevicePatchText.h"
#include "library/LibraryNotice.h"
#include "library/ModalQuestionWindow.h"
#include "library/PatchEditNotices.h"
#include "library/PatchPoolComponent.h"
#include "library/PatchPropertiesComponent.h"
#include "library/ReplaceAllDevicePatchesUndoAction.h"
#include "library/SavePatchDialogComponent.h"
#include "library/WritePatchesToDeviceUndoAction.h"
#include "online/KdlModel.h"

#include <algorithm>
#include <iostream>

namespace
{
// Shows the pedal's patches as a table and turns selecting, editing and dropping into device calls
// and undoable actions. rebuildRows copies the texts out of the device, and the cells and painting
// read that copy. Device notifications and the ends of batches are passed to the message thread,
// where the rows are rebuilt. With editorMode set, selecting a row loads its patch for editing,
// after a question about unsaved edits where needed; without it, a selection sends the patch to
// the pedal, and the row menu, dragging and dropping are available.
const juce::uint32 evenColours[10] = {0xff708ec2, 0xff8c7ec2, 0xffa676c2, 0xffce6a9c, 0xfffd8e69,
                                      0xfffdba69, 0xffd0e973, 0xff79c173, 0xff69b2b3, 0xff68a5b3};
// For odd rows what evenColours is for even ones. Both are indexed by the bank modulo ten, so the
// eleventh bank starts again with the first colour.
const juce::uint32 oddColours[10] = {0xff63789b, 0xff7b719f, 0xff8a699d, 0xffa56183, 0xffd2876e,
                                     0xffd2a56e, 0xffb1c172, 0xff6a9b66, 0xff59898b, 0xff58818b};
const juce::Colour orange(0xfff6ab6d);
// updateDropGap calculates with these two heights, so they must stay the ones given to the table
// in the constructor.
constexpr int listRowHeight = 56;
constexpr int listHeaderHeight = 35;

// One file of another type refuses the whole drag, and so does an empty list; the extension may be
// in upper or lower case.
bool allPatchFiles(const juce::StringArray& files)
{
    if (files.isEmpty())
        return false;
    for (const auto& file : files)
        if (!file.endsWithIgnoreCase(".kptc"))
            return false;
    return true;
}

bool isPoolDescription(const juce::String& description)
{
    return description == "PatchPoolItem" || description == "PatchPoolGroup";
}

} // namespace

PatchListComponent::PatchListComponent(int mode)
    : QVInlineEditableTableListBox({}, nullptr), editorMode(mode != 0)
{
    setModel(this);
    setRowHeight(listRowHeight);
    setHeaderHeight(listHeaderHeight);
    setMultipleSelectionEnabled(true);
    auto& header = getHeader();
    header.setStretchToFitActive(true);
    const int flags = juce::TableHeaderComponent::visible;
    // The ids 1 to 3 are what the rest of the class compares columns with. Number and name have
    // equal minimum and maximum widths, so the comment column alone takes up the stretching.
    header.addColumn(TRANS("Patch Number"), 1, 128, 128, 128, flags);
    header.addColumn(TRANS("Patch Name"), 2, 192, 192, 192, flags);
    header.addColumn(TRANS("Comment"), 3, 400, 200, 4000, flags | juce::TableHeaderComponent::resizable);
    header.setPopupMenuActive(false);
    // Prepared before the listener is added, since a notification that needs the hand-off may
    // follow at once.
    prepareForHandOff(*this);
    listening = QV::getInstance().addListener(this);
}

PatchListComponent::~PatchListComponent()
{
    if (listening)
        QV::getInstance().removeListener(this);
    // Once the list is gone, the batch's callback finds no list to close the notice through, so it
    // has to be closed here.
    closeImportNotice();
}

void PatchListComponent::rebuildRows()
{
    auto& device = QV::getInstance();
    EffectCollection* modelEffects = nullptr;
    if (auto* entry = device.findModelListEntry())
        modelEffects = &entry->effects;
    rows.clear();
    {
        // Held for the copy alone. A selection made further down can reach selectForEditing, which
        // takes the same lock, and one thread cannot lock a std::mutex twice.
        std::lock_guard<std::mutex> guard(device.patchLock);
        for (auto& patch : device.patches)
            rows.push_back({patch.name, patch.comment, patch.hasMissingEffects(modelEffects)});
    }
    updateRowsAndColumns();
    // A row asked for before it was shown is selected now. selectRowAndMakeCurrent clears
    // rowToSelect, so the next rebuild does not select it again.
    if (rowToSelect >= 0 && rowToSelect < getNumRows())
        selectRowAndMakeCurrent(rowToSelect);
}

void PatchListComponent::updateRowsAndColumns()
{
    updateContent();
    // The columns were stretched to the width the list had before; the rows may have
    // brought or taken away the vertical scroll bar, and columns left at the old width
    // would need a horizontal one.
    juce::TableListBox::resized();
    repaint();
}

// With 30 rows shown and DevicePatchText::count() at 50, row 40 waits in rowToSelect for a later
// rebuild, while row 60 is brought down to 29. With no rows, or for a negative row, the selection
// stays as it is.
void PatchListComponent::selectRowAndMakeCurrent(int row)
{
    // The rows come with a notification of the device: a patch it has that the rows do
    // not show yet is selected once they do, not replaced by the last row shown.
    if (row >= getNumRows() && row < DevicePatchText::count())
    {
        rowToSelect = row;
        return;
    }
    rowToSelect = -1;
    row = std::min(row, getNumRows() - 1);
    if (row < 0)
        return;
    // Set before selectRow, which calls selectedRowsChanged before it returns.
    currentRow = row;
    selectRow(row, false, true);
}

void PatchListComponent::selectEditingPatchRow()
{
    const int editing = QV::getInstance().editingPatchIndex;
    if (editorMode && editing >= 0 && editing < getNumRows())
        selectRowAndMakeCurrent(editing);
}

void PatchListComponent::reselectEditingPatchRow()
{
    const int editing = QV::getInstance().editingPatchIndex;
    if (!editorMode || editing < 0 || editing >= getNumRows())
        return;
    // Selecting a row that is already the only selected one does not raise selectedRowsChanged, so
    // it is called directly to have the patch loaded again.
    if (currentRow >= 0 && getSelectedRow(0) == currentRow)
        selectedRowsChanged(editing);
    else
        selectEditingPatchRow();
}

// Asks in a modal window and returns the answer when it closes. How a store ended arrives later,
// through saveChangesFinished, and afterStored runs from there only if it succeeded. Callers
// therefore deal with discard and cancel by the return value and leave the follow-up of a store to
// afterStored.
int PatchListComponent::askSaveChanges(bool patchChangeFollows, std::function<void()> afterStored)
{
    // The outcome may come after the list is deleted. The safe pointer is looked at on the message
    // thread and is null then, so the outcome is dropped.
    juce::Component::SafePointer<PatchListComponent> self(this);
    auto stored = [self, afterStored](const EditStoreOutcome& outcome)
    {
        juce::MessageManager::callAsync(
            [self, afterStored, outcome]
            {
                if (auto* list = self.getComponent())
                    list->saveChangesFinished(outcome, afterStored);
            });
    };
    const int answer = runModalQuestionWindow(new SavePatchDialogComponent(selectedRow, std::move(stored)),
                                              TRANS("Save Changes"), 352, 124);
    if (answer == SavePatchDialogComponent::discardResult)
    {
        // Dropped in the program alone, the edits would still sound on the pedal and be
        // stored by the next save.
        auto& device = QV::getInstance();
        if (patchChangeFollows)
            device.revertEditingPatch();
        else
            device.discardEditingPatchEdits();
    }
    return answer;
}

void PatchListComponent::saveChangesFinished(const EditStoreOutcome& outcome,
                                             const std::function<void()>& afterStored)
{
    lastSaveChangesOutcome = outcome;
    rebuildRows();
    const auto text = PatchEditNotices::saveChanges(outcome, DevicePatchText::numberText(outcome.number));
    if (text.isNotEmpty())
        showLibraryNotice(text);
    if (outcome.stored())
    {
        if (afterStored)
            afterStored();
        return;
    }
    // Not stored: the edits stay, and so does the patch being edited.
    const juce::ScopedValueSetter<bool> restoring(restoringSelection, true);
    // While restoringSelection is set, selectedRowsChanged returns early, so putting the row back
    // neither loads the patch over the kept edits nor asks about them again.
    const int editing = QV::getInstance().editingPatchIndex;
    if (editorMode && editing >= 0 && editing < getNumRows())
        selectRow(editing, false, true);
}

void PatchListComponent::renameFinished(const PatchRenameOutcome& outcome)
{
    lastRenameOutcome = outcome;
    rebuildRows();
    const auto text = PatchEditNotices::rename(outcome, DevicePatchText::numberText(outcome.number));
    if (text.isNotEmpty())
        showLibraryNotice(text);
}

// False means the user cancelled. True can come before the pedal has confirmed a store, whose
// outcome saveChangesFinished receives.
bool PatchListComponent::showSaveChangesDialog()
{
    return askSaveChanges(false) != SavePatchDialogComponent::cancelResult;
}

void PatchListComponent::showPropertiesDialog()
{
    auto& device = QV::getInstance();
    // The dialog works on this copy, so patchLock is not held while the window is open, and the
    // new texts reach the pedal's patch through the undoable action.
    PatchRecord copy;
    {
        std::lock_guard<std::mutex> guard(device.patchLock);
        if (currentRow < 0 || static_cast<size_t>(currentRow) >= device.patches.size())
            return;
        copy = device.patches[static_cast<size_t>(currentRow)];
    }
    if (runModalQuestionWindow(new PatchPropertiesComponent(&copy), TRANS("Patch Properties"), 352, 347) == 0)
        return;
    auto* undo = getApplicationUndoManager();
    undo->beginNewTransaction();
    undo->perform(new ChangeDevicePatchNameComment(currentRow, juce::String::fromUTF8(copy.name.c_str()),
                                                   juce::String::fromUTF8(copy.comment.c_str()), false));
    rebuildRows();
}

void PatchListComponent::showRowMenu(int row)
{
    // Fetched to see whether the pool has a selection, which enables item 2.
    juce::OwnedArray<juce::ValueTree> poolPatches;
    if (pool != nullptr)
        pool->getSelectedPatchTrees(poolPatches);
    juce::PopupMenu menu;
    menu.setLookAndFeel(&getLookAndFeel());
    menu.addItem(1, TRANS("Save to Patch Pool"));
    menu.addItem(2, TRANS("Read from Patch Pool"), !poolPatches.isEmpty());
    menu.addItem(3, TRANS("Undo"), getApplicationUndoManager()->canUndo());
    menu.addItem(4, TRANS("Properties..."));
    juce::Component::SafePointer<PatchListComponent> self(this);
    MenuChoice::showAsync(menu, juce::PopupMenu::Options(),
                          [self, row](int result)
                          {
                              if (auto* list = self.getComponent())
                                  list->handleRowMenuResult(result, row);
                          });
}

// The results 1 to 4 are the item ids from showRowMenu; a menu closed without a choice gives 0 and
// changes nothing.
void PatchListComponent::handleRowMenuResult(int result, int row)
{
    const int count = DevicePatchText::count();
    switch (result)
    {
    case 1:
        if (pool != nullptr)
        {
            auto& device = QV::getInstance();
            // Copies, so that the pool can take its time without holding patchLock.
            std::vector<PatchRecord> records;
            {
                std::lock_guard<std::mutex> guard(device.patchLock);
                const auto selected = getSelectedRows();
                for (int i = 0; i < selected.size(); ++i)
                    if (static_cast<size_t>(selected[i]) < device.patches.size())
                        records.push_back(device.patches[static_cast<size_t>(selected[i])]);
            }
            // Filled once records is complete: a vector that grows moves its elements, and
            // pointers taken earlier would dangle. They are valid until the end of this case.
            std::vector<PatchRecord*> pointers;
            for (auto& record : records)
                pointers.push_back(&record);
            pool->addPatches(pointers, -1, false, {});
        }
        break;
    case 2:
        if (pool != nullptr && row >= 0 && row < count)
        {
            pool->writeSelectedPatchesToDevice(row);
            rebuildRows();
        }
        break;
    case 3:
        getApplicationUndoManager()->undo();
        rebuildRows();
        break;
    case 4:
        showPropertiesDialog();
        break;
    default:
        break;
    }
}

// Column 2 gives the name, other columns the comment, both from the rows' copy. A row that is no
// longer there gives an empty text.
juce::String PatchListComponent::getCellText(int columnId, int row)
{
    if (row < 0 || static_cast<size_t>(row) >= rows.size())
        return {};
    const auto& text =
        columnId == 2 ? rows[static_cast<size_t>(row)].name : rows[static_cast<size_t>(row)].comment;
    return juce::String::fromUTF8(text.c_str());
}

void PatchListComponent::cellTextChanged(int columnId, int row, const juce::String& newText)
{
    cellTextEdited(columnId, row, newText);
}

// Writes a new name or comment as one undoable step, together with the row's other text as it was.
// The rows are rebuilt at once, and again in renameFinished when the action tells how it ended.
void PatchListComponent::cellTextEdited(int columnId, int row, const juce::String& newText)
{
    if (row < 0 || static_cast<size_t>(row) >= rows.size() || (columnId != 2 && columnId != 3))
        return;
    auto& device = QV::getInstance();
    auto* undo = getApplicationUndoManager();
    const auto& shown = rows[static_cast<size_t>(row)];
    juce::Component::SafePointer<PatchListComponent> self(this);
    auto told = [self](const PatchRenameOutcome& outcome)
    {
        juce::MessageManager::callAsync(
            [self, outcome]
            {
                if (auto* list = self.getComponent())
                    list->renameFinished(outcome);
            });
    };
    if (columnId == 2)
    {
        undo->beginNewTransaction();
        undo->perform(new ChangeDevicePatchNameComment(
            row, newText, juce::String::fromUTF8(shown.comment.c_str()), editorMode, told));
    }
    else
    {
        // Edits not yet saved are settled before the comment's own write: stored under auto save,
        // otherwise asked about. A cancel gives up the new comment, and the rebuild puts the old
        // one back into the cell.
        if (editorMode && device.isEditingPatchModified())
        {
            // The store waits for the pedal: on the device's worker, where the comment's own
            // write follows it, so the window never waits and the pedal gets both in order.
            if (device.autoSave())
                device.runInOrder([] { QV::getInstance().storeEditingPatch(-1); });
            else if (!showSaveChangesDialog())
            {
                rebuildRows();
                return;
            }
        }
        undo->beginNewTransaction();
        undo->perform(new ChangeDevicePatchNameComment(row, juce::String::fromUTF8(shown.name.c_str()),
                                                       newText, false, told));
    }
    rebuildRows();
}

// Copies the patch under the lock and releases it before calling the device. The row then also
// becomes the pool's selectedDeviceSlot; a row the device does not have changes nothing.
void PatchListComponent::selectForEditing(int row, bool skipSelect)
{
    auto& device = QV::getInstance();
    PatchRecord patch;
    {
        std::lock_guard<std::mutex> guard(device.patchLock);
        if (row < 0 || static_cast<size_t>(row) >= device.patches.size())
            return;
        patch = device.patches[static_cast<size_t>(row)];
    }
    device.selectEditingPatchAsync(patch, false, skipSelect);
    repaint();
    selectedRow = row;
    if (pool != nullptr)
        pool->selectedDeviceSlot = row;
}

void PatchListComponent::paintOverChildren(juce::Graphics& g)
{
    QVInlineEditableTableListBox::paintOverChildren(g);
    auto& device = QV::getInstance();
    if (!device.isConnected())
        drawDeviceStatusMessage(g, getWidth(), getHeight(), device.getState());
}

bool PatchListComponent::keyPressed(const juce::KeyPress& key)
{
    if (editorMode)
    {
        // After a key at 1000 ms, one at 2500 is swallowed and one at 3100 goes through, since a
        // swallowed key does not extend the wait. editingPatchChanged sets lastKeyTime to 0, which
        // ends the wait early. The unsigned difference stays right when the counter wraps.
        const auto now = juce::Time::getMillisecondCounter();
        // Each selection loads a patch on the pedal: let one finish before the next.
        if (lastKeyTime != 0 && now - lastKeyTime <= 2000)
            return true;
        lastKeyTime = now;
    }
    return QVInlineEditableTableListBox::keyPressed(key);
}

int PatchListComponent::getNumRows()
{
    return static_cast<int>(rows.size());
}

void PatchListComponent::paintRowBackground(juce::Graphics& g, int row, int width, int height, bool selected)
{
    if (row < 0 || row >= getNumRows())
        return;
    const int perBank = QV::getInstance().getPatchNumbering().patchesPerBank;
    // With 4 patches per bank, row 9 lies in bank 2, and row 43 in bank 10, which takes colour 0
    // again. A bank size of 0 uses the first colour instead of dividing by zero.
    const int bank = perBank > 0 ? (row / perBank) % 10 : 0;
    g.setColour(juce::Colour((row % 2 == 0) ? evenColours[bank] : oddColours[bank]));
    auto& header = getHeader();
    g.fillRect(0, 0, header.getColumnWidth(1) - 4, height - 4);
    const auto nameColumn = header.getColumnPosition(header.getIndexOfColumnId(2, true));
    g.fillRect(nameColumn.getX(), 0, nameColumn.getWidth() - 4, height - 4);
    if (rows[static_cast<size_t>(row)].hasMissingEffects)
    {
        auto icon = getEmbeddedImage("PatchMissingFxIcon.png");
        // Drawn at half its pixel size. It starts 16 pixels into the name column, within the 32
        // pixels that refreshComponentForCell keeps free as the name's left border.
        g.drawImage(icon, 144, 20, icon.getWidth() / 2, icon.getHeight() / 2, 0, 0, icon.getWidth(),
                    icon.getHeight());
    }
    if (row % 2 == 1)
    {
        const auto commentColumn = header.getColumnPosition(header.getIndexOfColumnId(3, true));
        g.setColour(juce::Colour(0xff21262d));
        g.fillRect(commentColumn.getX(), 0, commentColumn.getWidth() - 4, height);
    }
    g.setColour(orange);
    if (selected)
        g.drawRect(0, 0, width - 1, height - 4, 2);
    if (dragOver)
    {
        // Patches that will overwrite rows frame those rows: a gap of 3 and two patches frame rows
        // 2 and 3. A count of 0, as for the list's own rows, draws a line at the gap instead; gap
        // 0 has no row above it, so its line is at the top of row 0.
        if (dragCount > 0)
        {
            if (row >= dropGap - 1 && row <= dropGap + dragCount - 2)
                g.drawRect(0, 0, width - 1, height - 4, 2);
        }
        else if (row == dropGap - 1)
            g.fillRect(0, height - 3, width, 2);
        else if (dropGap == 0 && row == 0)
            g.fillRect(0, 0, width, 2);
    }
}

void PatchListComponent::paintCell(juce::Graphics& g, int row, int columnId, int width, int, bool)
{
    if (columnId != 1 || row < 0 || row >= getNumRows())
        return;
    g.setFont(getAppFont(27.0f, juce::Font::bold));
    g.setColour(juce::Colours::white);
    g.drawText(DevicePatchText::numberText(row), 8, 0, width - 16, listRowHeight,
               juce::Justification::centred, false);
}

// The table passes in the cell's present component and shows the one returned, so a component that
// is not reused must be deleted here. Cells move between rows and columns, which is why font,
// colours, border and length limit are set on each call.
juce::Component* PatchListComponent::refreshComponentForCell(int row, int columnId, bool,
                                                             juce::Component* existing)
{
    if (columnId != 2 && columnId != 3)
    {
        delete existing;
        return nullptr;
    }
    auto* cell = dynamic_cast<QVEditableLabelCellComponent*>(existing);
    if (cell == nullptr)
    {
        delete existing;
        cell = new QVEditableLabelCellComponent(*this);
    }
    cell->setRowAndColumn(row, columnId);
    if (columnId == 2)
    {
        cell->setFont(getAppFont(27.0f, juce::Font::bold));
        cell->setColour(juce::Label::textColourId, juce::Colours::white);
        cell->setBorderSize(juce::BorderSize<int>(10, 32, 10, 32));
        cell->maxLength = 10;
    }
    else
    {
        cell->setFont(getAppFont(15.0f, juce::Font::plain));
        cell->setColour(juce::Label::textColourId, juce::Colour(0xff999999));
        cell->setColour(juce::Label::backgroundWhenEditingColourId, juce::Colour(0xffc8d2e1));
        cell->setBorderSize(juce::BorderSize<int>(10, 16, 10, 16));
        cell->maxLength = 200;
    }
    return cell;
}

void PatchListComponent::cellClicked(int row, int, const juce::MouseEvent& event)
{
    const int old = currentRow;
    // currentRow follows clicks and selectRowAndMakeCurrent, and it is the row the properties
    // dialog opens; selectedRow is set when a selection has been acted on.
    currentRow = row;
    repaintRow(old);
    repaintRow(row);
    if (!editorMode && event.mods.isRightButtonDown())
        showRowMenu(row);
}

// In editor mode unsaved edits come first: a cancel puts the old row back, a store leaves the
// loading to its callback, and a discard goes on to load the new row directly. Without unsaved
// edits, or with auto save, the patch is loaded straight away. Outside editor mode the patch is
// sent to the pedal and change listeners are told.
void PatchListComponent::selectedRowsChanged(int row)
{
    auto& device = QV::getInstance();
    rowToSelect = -1; // a selection made since replaces one still waiting for its row
    // -1 at start, stale after a rebuild: only rows the pedal has.
    if (row < 0 || row >= DevicePatchText::count() || restoringSelection)
        return;
    if (editorMode)
    {
        const int editing = device.editingPatchIndex;
        if (device.isEditingPatchModified() && !device.autoSave())
        {
            juce::Component::SafePointer<PatchListComponent> self(this);
            // The first argument decides how a discard is done: revertEditingPatch when another
            // patch is loaded next, discardEditingPatchEdits when the same one stays.
            const int answer = askSaveChanges(row != editing,
                                              [self, row, editing]
                                              {
                                                  if (auto* list = self.getComponent())
                                                      list->selectForEditing(row, row == editing);
                                              });
            if (answer == SavePatchDialogComponent::cancelResult)
            {
                // Cancel: the edits stay and so does the patch being edited.
                if (editing >= 0 && editing < getNumRows())
                {
                    // Without the flag, selectRow would come back into this method and ask the
                    // same question again.
                    const juce::ScopedValueSetter<bool> restoring(restoringSelection, true);
                    selectRow(editing, false, true);
                }
                return;
            }
            // The selection waits for the store: one the pedal did not take keeps the edits.
            if (answer == SavePatchDialogComponent::storedResult)
                return;
        }
        selectForEditing(row, row == editing);
        return;
    }
    else
    {
        PatchRecord patch;
        {
            std::lock_guard<std::mutex> guard(device.patchLock);
            if (static_cast<size_t>(row) >= device.patches.size())
                return;
            patch = device.patches[static_cast<size_t>(row)];
        }
        device.previewPatchNumber = patch.number;
        device.sendPatchSelect(patch);
        sendChangeMessage();
    }
    selectedRow = row;
    if (pool != nullptr)
        pool->selectedDeviceSlot = row;
}

juce::var PatchListComponent::getDragSourceDescription(const juce::SparseSet<int>&)
{
    // An empty var tells the table not to start a drag, so rows can be dragged only outside editor
    // mode.
    return editorMode ? juce::var() : juce::var("PatchListRows");
}

bool PatchListComponent::canAcceptDrops() const
{
    return !editorMode && QV::getInstance().getState() == DeviceState::Connected;
}

bool PatchListComponent::isInterestedInDragSource(const SourceDetails& source)
{
    if (!canAcceptDrops())
        return false;
    const auto description = source.description.toString();
    return description == "PatchListRows" || isPoolDescription(description);
}

// Gap n lies above row n, and half a row is added so that the nearest border wins. Unscrolled, y =
// 120 gives (120 - 35 + 28) / 56 = 2, the border between rows 1 and 2. Results are limited to 0
// and the number of rows; a pointer to the right of the list gives -1, no gap.
void PatchListComponent::updateDropGap(int x, int y)
{
    int gap = -1;
    if (x < getWidth())
    {
        const int offset = getViewport() != nullptr ? getViewport()->getViewPositionY() : 0;
        gap = juce::jlimit(0, getNumRows(),
                           (y - listHeaderHeight + offset + listRowHeight / 2) / listRowHeight);
    }
    if (gap != dropGap)
    {
        dropGap = gap;
        repaint();
    }
}

void PatchListComponent::itemDragEnter(const SourceDetails& source)
{
    dragOver = true;
    // Stays 0 for the list's own rows, which are moved into the gap and overwrite nothing.
    dragCount = 0;
    if (isPoolDescription(source.description.toString()) && pool != nullptr)
    {
        juce::OwnedArray<juce::ValueTree> trees;
        pool->getSelectedPatchTrees(trees);
        dragCount = trees.size();
    }
    updateDropGap(source.localPosition.x, source.localPosition.y);
}

void PatchListComponent::itemDragMove(const SourceDetails& source)
{
    // Scrolls when the pointer is within 20 pixels of an edge, by at most 10 pixels a call. It
    // comes before updateDropGap, which counts the scroll position in.
    if (auto* viewport = getViewport())
        viewport->autoScroll(source.localPosition.x, source.localPosition.y, 20, 10);
    updateDropGap(source.localPosition.x, source.localPosition.y);
}

void PatchListComponent::itemDragExit(const SourceDetails&)
{
    dragOver = false;
    dragCount = 0;
    dropGap = -1;
    repaint();
}

// Puts the selected rows, in their order, before the row at gap. It works on a copy of the list:
// duplicates go in first, then the originals are taken out. For A B C D E with rows 0 and 3
// selected and gap 2, the inserts give A B A D C D E, and removing 5 and then 0 leaves B A D C E.
void PatchListComponent::moveSelectedRowsTo(int gap)
{
    auto& device = QV::getInstance();
    std::vector<PatchRecord> list;
    {
        std::lock_guard<std::mutex> guard(device.patchLock);
        list = device.patches;
    }
    const auto selection = getSelectedRows();
    std::vector<int> selected;
    for (int i = 0; i < selection.size(); ++i)
        if (selection[i] >= 0 && static_cast<size_t>(selection[i]) < list.size())
            selected.push_back(selection[i]);
    // A gap of -1, from a pointer beside the list, ends here. A gap equal to the list's size is
    // valid and moves the rows to the end.
    if (selected.empty() || gap < 0 || static_cast<size_t>(gap) > list.size())
        return;

    int inserted = 0;
    // Backwards, because each duplicate goes in at the same gap and pushes the earlier ones down;
    // this keeps the selection's order.
    for (auto it = selected.rbegin(); it != selected.rend(); ++it)
    {
        int d = *it;
        // An original at or behind the gap has moved down by the duplicates already inserted.
        if (d >= gap)
            d += inserted;
        std::cout << "Insert patch " << d << " into " << gap << std::endl;
        auto copy = list[static_cast<size_t>(d)];
        list.insert(list.begin() + gap, copy);
        ++inserted;
    }
    std::vector<int> removals;
    // All duplicates are in by now, so originals at or behind the gap sit lower by the full number
    // of selected rows.
    for (int r : selected)
        removals.push_back(r >= gap ? r + static_cast<int>(selected.size()) : r);
    std::sort(removals.begin(), removals.end());
    // From the highest index down, so that an erase does not shift the positions still to come.
    for (auto it = removals.rbegin(); it != removals.rend(); ++it)
    {
        std::cout << "Remove patch: " << *it << std::endl;
        list.erase(list.begin() + *it);
    }
    // The move's end, told by the action, is handed here: the rows then show what the
    // pedal holds, also after a move it put back.
    juce::Component::SafePointer<PatchListComponent> self(this);
    auto finished = [self](const PatchBatchResult& result)
    {
        juce::MessageManager::callAsync(
            [self, result]
            {
                if (auto* page = self.getComponent())
                {
                    page->lastMove = result;
                    page->rebuildRows();
                }
            });
    };
    auto* undo = getApplicationUndoManager();
    undo->beginNewTransaction();
    undo->perform(new ReplaceAllDevicePatchesUndoAction(std::move(list), finished));
}

void PatchListComponent::itemDropped(const SourceDetails& source)
{
    const auto description = source.description.toString();
    updateDropGap(source.localPosition.x, source.localPosition.y);
    // The list's own rows go into the gap. The pool's patches overwrite from the row above it, so
    // gap 3 writes from row 2, and a gap of 0 or -1 writes nothing.
    if (description == "PatchListRows" && source.sourceComponent.get() == this)
        moveSelectedRowsTo(dropGap);
    else if (isPoolDescription(description) && pool != nullptr && dropGap > 0)
        pool->writeSelectedPatchesToDevice(dropGap - 1);
    endDrop();
}

void PatchListComponent::endDrop()
{
    // The selected indices belong to the order before the drop and could point at other patches
    // after it.
    deselectAllRows();
    dragOver = false;
    dragCount = 0;
    dropGap = -1;
    rebuildRows();
}

bool PatchListComponent::isInterestedInFileDrag(const juce::StringArray& files)
{
    return canAcceptDrops() && allPatchFiles(files);
}

void PatchListComponent::fileDragEnter(const juce::StringArray& files, int x, int y)
{
    dragOver = true;
    dragCount = files.size();
    updateDropGap(x, y);
}

void PatchListComponent::fileDragMove(const juce::StringArray&, int x, int y)
{
    if (auto* viewport = getViewport())
        viewport->autoScroll(x, y, 20, 10);
    updateDropGap(x, y);
}

void PatchListComponent::fileDragExit(const juce::StringArray&)
{
    dragOver = false;
    dragCount = 0;
    dropGap = -1;
    repaint();
}

void PatchListComponent::filesDropped(const juce::StringArray& files, int x, int y)
{
    updateDropGap(x, y);
    const int count = DevicePatchText::count();
    // Files overwrite from the row above the gap, and those beyond the last patch are left out.
    // With 50 patches, gap 49 and 5 files, writing starts at row 48 and takes 2 files. A gap of 0
    // or -1 starts at row 0.
    const int first = std::max(0, dropGap - 1);
    const int n = std::min(count - first, files.size());
    std::vector<juce::String> paths;
    for (int i = 0; i < n; ++i)
        if (files[i].endsWithIgnoreCase(".kptc"))
            paths.push_back(files[i]);
    if (!paths.empty())
    {
        auto* notice = new QVDialogComponent(TRANS("Importing patches..."), false);
        QVDialogComponent::launch(notice, TRANS("KEST Quorvel"), 124);
        // Remembered before the action is performed, because closeImportNotice needs it as soon as
        // the batch ends.
        importNotice = notice;
        // Closed when the batch ends, whatever the pedal answered.
        juce::Component::SafePointer<PatchListComponent> self(this);
        auto finished = [self](const PatchBatchResult&)
        {
            juce::MessageManager::callAsync(
                [self]
                {
                    if (auto* list = self.getComponent())
                        list->closeImportNotice();
                });
        };
        auto* undo = getApplicationUndoManager();
        undo->beginNewTransaction();
        undo->perform(new WritePatchesToDeviceUndoAction(std::move(paths), first, finished));
    }
    endDrop();
}

// May be called repeatedly: the end of a batch, a lost connection and the destructor all come
// here. The pointer is cleared before the window is closed, so a later call finds nothing to do.
void PatchListComponent::closeImportNotice()
{
    if (auto* notice = importNotice.getComponent())
    {
        importNotice = nullptr;
        if (auto* window = notice->findParentComponentOfClass<juce::DialogWindow>())
            window->exitModalState(0);
    }
}

void PatchListComponent::onDeviceState(int state)
{
    // The import cannot go on without the pedal, so its notice goes with the connection.
    if (state != DeviceState::Connected)
        closeImportNotice();
    switch (state)
    {
    case DeviceState::Connecting:
        repaint();
        break;
    case DeviceState::Connected:
        rebuildRows();
        break;
    case DeviceState::Disconnected:
    case DeviceState::PortsGone:
    case DeviceState::RestoringDefaults:
        rows.clear();
        selectedRow = -1;
        currentRow = -1;
        // Left set, it would select a row of the next list that is read, which may belong to
        // another pedal.
        rowToSelect = -1;
        updateRowsAndColumns();
        break;
    default:
        break;
    }
}

void PatchListComponent::deviceStateChanged()
{
    // Read on the notifying thread and passed by value, so the list handles this state even if the
    // device has moved on before the message is run.
    const int state = QV::getInstance().getState();
    handOffToMessageThread(this, [state](PatchListComponent& list) { list.onDeviceState(state); });
}

void PatchListComponent::effectsChanged()
{
    handOffToMessageThread(this, [](PatchListComponent& list) { list.rebuildRows(); });
}

void PatchListComponent::editingPatchChanged()
{
    handOffToMessageThread(this,
                           [](PatchListComponent& list)
                           {
                               // Ends the wait in keyPressed: with 0 the next key goes through at
                               // once.
                               list.lastKeyTime = 0;
                               list.rebuildRows();
                           });
}

void PatchListComponent::patchListChanged()
{
    // Set directly and not in the handed-off part, so the flag is in place before the rows are
    // rebuilt.
    if (editorMode)
        QV::getInstance().forceReselect = true;
    handOffToMessageThread(this, [](PatchListComponent& list) { list.rebuildRows(); });
}

void PatchListComponent::patchBatchFinished(const PatchBatchResult&)
{
    // A batch that failed part-way sends no list change: the rows are read again from the
    // device, which holds what the pedal confirmed.
    handOffToMessageThread(this,
                           [](PatchListComponent& list)
                           {
                               // The import's own callback closes the notice too; whichever comes
                               // second finds it gone.
                               list.closeImportNotice();
                               list.rebuildRows();
                           });
}

// Lets the user save pending edits and then loads the current row's patch again. A store does this
// later, through reselect as its callback, once the pedal has taken the edits; the other answers
// do it at once. Outside editor mode, with auto save or without changes there is no question.
void PatchListComponent::aboutToLeaveEditingPatch()
{
    if (QV::getInstance().getState() != DeviceState::Connected)
        return;
    handOffToMessageThread(this,
                           [](PatchListComponent& list)
                           {
                               auto& device = QV::getInstance();
                               // Kept by value for reselect, as currentRow can change while the
                               // question is open or the store is under way.
                               const int row = list.currentRow;
                               if (!list.editorMode || row < 0 || row >= DevicePatchText::count() ||
                                   !device.isEditingPatchModified() || device.autoSave())
                                   return;
                               // Selected again once the edits are stored or dropped; a store
                               // the pedal did not take keeps them there, told.
                               juce::Component::SafePointer<PatchListComponent> self(&list);
                               const auto reselect = [self, row]
                               {
                                   if (auto* shown = self.getComponent())
                                       shown->selectForEditing(row, false);
                               };
                               if (list.askSaveChanges(false, reselect) !=
                                   SavePatchDialogComponent::storedResult)
                                   reselect();
                           });
}
