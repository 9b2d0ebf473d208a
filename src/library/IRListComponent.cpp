// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/IRListComponent.h"

#include "app/AppFont.h"
#include "app/CountedText.h"
#include "app/DeviceStatusMessage.h"
#include "app/EmbeddedImage.h"
#include "app/MessageThreadHandOff.h"
#include "app/QVDialogComponent.h"
#include "app/QVEditableLabelCellComponent.h"
#include "device/EffectRegistry.h"
#include "device/QV.h"
#include "devicelink/UserFileWriter.h"
#include "library/IRPoolComponent.h"

#include <algorithm>
#include <chrono>

namespace
{
// Shows the pedal's impulse response slots as a table and lets the user rename them or fill them
// by dropping wave files. The rows are a copy of the device's list, rebuilt on the message thread
// when the device reports a change. Renames run in the device's ordered queue and imports on a
// thread of their own; both post their outcome back to the message thread, where a safe pointer
// tells whether the list still exists. While either runs, a notice is up and new drags and renames
// are turned away.
constexpr int listRowHeight = 56;
constexpr int nameColumn = 3;
// Compared with the top byte of an effect id: 0x1B000005 >> 24 gives 0x1B, so that effect counts
// as an impulse response.
constexpr uint32_t irCategory = 0x1B;
/** The longest one load may wait for the pedal: its analysis and the flush after it
    (30000 + 10000 ms), with a margin for the file transfer before them. */
constexpr int longestLoadMs = 45000;

bool isWaveFile(const juce::String& path)
{
    // Looks at the name alone, without touching the disk, so it is cheap enough to ask during a
    // drag. The unchecked constructor accepts strings that are not absolute paths, and the
    // comparison ignores case.
    return juce::File::createFileWithoutCheckingPath(path).hasFileExtension(".wav");
}

/** A dropped ".wav" that can be read: a named pipe under that name would hold the load's
    thread, and its progress notice, for ever. */
bool isReadableWaveFile(const juce::String& path)
{
    // The absolute path is tested before a juce::File is made from it, since that constructor
    // expects one.
    return isWaveFile(path) && juce::File::isAbsolutePath(path) &&
           UserFileWriter::isRegularFile(juce::File(path));
}
} // namespace

//==============================================================================
IRListComponent::ImportJob::~ImportJob()
{
    // Destroying a std::thread that is still joinable ends the program. Joining is no choice here:
    // the running thread holds a share of the job too, so this may run on that very thread.
    if (thread.joinable())
        thread.detach();
}

bool IRListComponent::ImportJob::finished()
{
    std::lock_guard<std::mutex> guard(mutex);
    return done;
}

void IRListComponent::ImportJob::markFinished()
{
    {
        std::lock_guard<std::mutex> guard(mutex);
        // Set under the mutex, so that a waiter cannot test the flag, miss this change and then
        // sleep through the notification.
        done = true;
    }
    ended.notify_all();
}

void IRListComponent::ImportJob::waitAndRelease(int timeoutMs)
{
    bool ended_ = false;
    {
        std::unique_lock<std::mutex> lock(mutex);
        // A std::thread cannot be joined with a time limit, so the wait is for the flag instead.
        // The predicate also covers a job that ended before the wait began, which returns at once.
        ended_ = ended.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return done; });
    }
    if (!thread.joinable())
        return;
    // Once the flag is set the thread has little left to do and the join is short. After a timeout
    // it runs on alone; its own share of the job keeps the mutex and the flag alive for it.
    if (ended_)
        thread.join();
    else
        thread.detach();
}

//==============================================================================
IRListComponent::IRListComponent() : QVInlineEditableTableListBox({}, nullptr)
{
    // Comes before addListener, because from then on notifications may arrive and use the
    // hand-off.
    prepareForHandOff(*this);
    setRowHeight(listRowHeight);
    setHeaderHeight(35);
    setMultipleSelectionEnabled(false);
    auto& columns = getHeader();
    // The first two columns have equal minimum and maximum widths, so stretching the table changes
    // the name column alone.
    columns.setStretchToFitActive(true);
    columns.addColumn(TRANS("IR Number"), 1, 128, 128, 128, juce::TableHeaderComponent::visible);
    columns.addColumn(TRANS("IR Category"), 2, 192, 192, 192, juce::TableHeaderComponent::visible);
    columns.addColumn(TRANS("IR Name"), 3, 400, 200, 4000,
                      juce::TableHeaderComponent::visible | juce::TableHeaderComponent::resizable);
    setModel(this);
    // The result is kept so that the destructor removes the listener only if it was added.
    listening = QV::getInstance().addListener(this);
    // A pedal that was connected before this list existed sends no new notification for it, so the
    // rows are read at once.
    if (isDeviceConnected())
        rebuildRows();
}

IRListComponent::~IRListComponent()
{
    // Notifications are stopped first, then the import, which may take a while to end; the table
    // gives up its model last.
    if (listening)
        QV::getInstance().removeListener(this);
    cancelImport();
    setModel(nullptr);
}

void IRListComponent::cancelImport()
{
    if (importJob == nullptr)
        return;
    // The flag is tested between files, so a transfer already under way is not broken off. The
    // calling thread is blocked until that file is done, for at most 45 seconds.
    importJob->cancel();
    importJob->waitAndRelease(longestLoadMs);
    importJob.reset();
    // A cancelled import posts no outcome, so finishImport will not close its notice; that has to
    // happen here.
    if (auto* notice = progressNotice.getComponent())
        if (auto* window = notice->findParentComponentOfClass<juce::DialogWindow>())
            window->exitModalState(0);
    progressNotice = nullptr;
}

bool IRListComponent::isDeviceConnected() const
{
    return QV::getInstance().getState() == DeviceState::Connected;
}

//==============================================================================
void IRListComponent::rebuildRows()
{
    auto& device = QV::getInstance();
    const auto slots = device.getIrSlots();
    std::vector<IrListRow> fresh;
    {
        // The device's effect list is read under this lock; the new rows are collected apart and
        // replace the old ones after it is released.
        std::lock_guard<std::mutex> guard(EffectRegistry::getMutex());
        size_t i = 0;
        for (const EffectRecord* record : device.effects)
        {
            if (record == nullptr || (record->effectId >> 24) != irCategory)
                continue;
            IrListRow row;
            row.name = record->getName(true);
            // The slots are matched by order: the first impulse response effect takes the first
            // slot's name, and so on. With two slots and three such effects the third keeps the
            // name from its own record. Skipped records use up no slot.
            if (i < slots.size())
                row.name = slots[i++].name;
            row.inUse = record->useCount > 0;
            fresh.push_back(std::move(row));
        }
    }
    rows = std::move(fresh);
    factoryCount = device.getFactoryIrCount();
    updateContentAndColumns();
}

void IRListComponent::clearRows()
{
    rows.clear();
    updateContentAndColumns();
}

void IRListComponent::updateContentAndColumns()
{
    updateContent();
    // The rows may have brought or taken away the vertical scroll bar; columns left at
    // the width stretched before would need a horizontal one.
    juce::TableListBox::resized();
    repaint();
}

//==============================================================================
int IRListComponent::getNumRows()
{
    return static_cast<int>(rows.size());
}

void IRListComponent::paintRowBackground(juce::Graphics& g, int row, int width, int height, bool)
{
    if (row < 0 || row >= getNumRows())
        return;
    const auto& entry = rows[static_cast<size_t>(row)];
    // Factory slots come first in the list, so one comparison tells the two kinds apart, here and
    // wherever editing is limited to user slots.
    g.setColour(juce::Colour(row < factoryCount ? 0xff425c71 : 0xff60809a));
    auto& columns = getHeader();
    int x = 0;
    for (int i = 0; i < columns.getNumColumns(true); ++i)
    {
        const int w = columns.getColumnWidth(columns.getColumnIdOfIndex(i, true));
        // The cells are filled one by one, 4 pixels short in both directions, which leaves the
        // gaps between columns and rows.
        g.fillRect(x, 0, w - 4, height - 4);
        x += w;
    }
    const auto nameArea = columns.getColumnPosition(columns.getIndexOfColumnId(nameColumn, true));
    if (entry.inUse)
    {
        auto badge = getEmbeddedImage("IR_IN_USE_ICON.png");
        // The badge is drawn at half its picture's size, at a fixed distance into the name column.
        g.drawImage(badge, nameArea.getX() + 256, 15, badge.getWidth() / 2, badge.getHeight() / 2, 0, 0,
                    badge.getWidth(), badge.getHeight());
    }
    if (entry.name.empty())
    {
        g.setColour(juce::Colours::white);
        g.setFont(getAppFont(27.0f, juce::Font::bold));
        g.drawText(TRANS("<EMPTY>"), nameArea.getX() + 32, 0, nameArea.getWidth() - 48, height,
                   juce::Justification::centredLeft, false);
    }
    // An insertion index names the gap above a row, so the target row is one less. With index 5
    // and three dragged items, rows 4, 5 and 6 are outlined. With no target the index is -1, which
    // gives -2 and outlines nothing.
    const int first = insertIndex - 1;
    if (isDragging && first >= factoryCount && row >= first && row < first + draggedCount)
    {
        g.setColour(juce::Colour(0xfff6ab6d));
        g.drawRect(0, 0, width - 1, height - 4, 2);
    }
}

void IRListComponent::paintCell(juce::Graphics& g, int row, int columnId, int width, int, bool)
{
    // The name column is left out because a label component of its own shows it.
    if (row < 0 || row >= getNumRows() || columnId > 2)
        return;
    g.setColour(juce::Colours::white);
    g.setFont(getAppFont(27.0f, juce::Font::bold));
    if (columnId == 1)
        g.drawText(juce::String(row + 1).paddedLeft('0', 3), 8, 0, width - 16, listRowHeight,
                   juce::Justification::centred, false);
    else
        g.drawText(row < factoryCount ? TRANS("FACTORY") : TRANS("USER"), 16, 0, width - 32, listRowHeight,
                   juce::Justification::centredLeft, true);
}

void IRListComponent::paintOverChildren(juce::Graphics& g)
{
    QVInlineEditableTableListBox::paintOverChildren(g);
    auto& device = QV::getInstance();
    // Drawn above the rows and cells, so the connection's state stays readable whatever the table
    // shows.
    if (!device.isConnected())
        drawDeviceStatusMessage(g, getWidth(), getHeight(), device.getState());
}

juce::Component* IRListComponent::refreshComponentForCell(int row, int columnId, bool,
                                                          juce::Component* existing)
{
    if (columnId != nameColumn)
    {
        // The table hands over its old component for the cell, which must be either returned or
        // deleted here.
        delete existing;
        return nullptr;
    }
    // The cast gives null both for a cell without a component and for one of another type;
    // deleting a null pointer does nothing, so both take the same path.
    auto* cell = dynamic_cast<QVEditableLabelCellComponent*>(existing);
    if (cell == nullptr)
    {
        delete existing;
        cell = new QVEditableLabelCellComponent(*this);
    }
    // The table reuses components for other rows while scrolling, so everything that depends on
    // the row is set on each call.
    cell->setRowAndColumn(row, columnId);
    cell->setFont(getAppFont(27.0f, juce::Font::bold));
    cell->setColour(juce::Label::textColourId, juce::Colours::white);
    cell->maxLength = 9;
    // User slots are edited by a double click, factory slots not at all. Leaving the editor keeps
    // the text typed so far.
    cell->setEditable(false, row >= factoryCount, false);
    cell->setBorderSize(juce::BorderSize<int>(10, 32, 10, 32));
    return cell;
}

juce::String IRListComponent::getCellText(int columnId, int row)
{
    if (columnId != nameColumn || row < 0 || row >= getNumRows())
        return {};
    return juce::String::fromUTF8(rows[static_cast<size_t>(row)].name.c_str());
}

void IRListComponent::cellTextChanged(int columnId, int row, const juce::String& newText)
{
    // An editor may still be open when the rows are cleared or another job starts, so row and
    // state are tested again when the text arrives.
    if (columnId != nameColumn || row < factoryCount || row >= getNumRows() || renaming || isImporting())
        return;
    // The pedal analyses the slot before it answers (up to 30 s, then 10 s for its
    // flush): the window goes on meanwhile, behind the busy notice, which keeps other
    // edits of the list out until the answer.
    renaming = true;
    auto* notice = new QVDialogComponent(TRANS("Renaming IR..."), false);
    QVDialogComponent::launch(notice, TRANS("KEST Quorvel"), 124);
    progressNotice = notice;

    juce::Component::SafePointer<IRListComponent> self(this);
    // The work captures copies of the row and the name, because the references passed in end with
    // this call. The safe pointer is carried along unused and looked into only on the message
    // thread, where components are deleted.
    QV::getInstance().runInOrder(
        [self, row, name = newText.toStdString()]
        {
            const PedalOutcome outcome =
                QV::getInstance().renameImpulseResponse(static_cast<uint16_t>(row), name);
            juce::MessageManager::callAsync(
                [self, row, outcome]
                {
                    if (auto* list = self.getComponent())
                        list->finishRename(row, outcome);
                });
        });
}

void IRListComponent::finishRename(int row, const PedalOutcome& outcome)
{
    // The busy notice goes first, so that it is not left standing behind the message that may
    // follow.
    closeNotice();
    renaming = false;
    // The name the pedal keeps (the new one cut to what it stores, or the old one), or,
    // where its answer did not come, what its list said when it was read again.
    const auto slots = QV::getInstance().getIrSlots();
    // The list may have been rebuilt or cleared while the pedal worked, so the row is checked
    // against both lists.
    if (row >= 0 && static_cast<size_t>(row) < slots.size() && static_cast<size_t>(row) < rows.size())
        rows[static_cast<size_t>(row)].name = slots[static_cast<size_t>(row)].name;
    updateContent();
    repaint();
    juce::String message;
    switch (outcome.kind)
    {
    case PedalOutcome::Kind::done:
        return;
    case PedalOutcome::Kind::refused:
        message = TRANS("The IR could not be renamed on the pedal.");
        break;
    case PedalOutcome::Kind::notAnswered:
        message = TRANS("The pedal did not confirm the rename in time, so it may have taken the new name. "
                        "The list shows the names the pedal reported afterwards; the pedal's display shows "
                        "what the slot is called.");
        break;
    case PedalOutcome::Kind::pedalGone:
        message = TRANS("The pedal was disconnected during the rename, so it may have taken the new name. "
                        "Its IR list shows what the slot is called once it is connected again.");
        break;
    }
    // A refusal is certain and short, so it is titled as an error in the small window. The other
    // two outcomes leave open what the slot is called, so they get the neutral title and more
    // height for their longer text.
    QVDialogComponent::launch(new QVDialogComponent(message, true),
                              outcome.kind == PedalOutcome::Kind::refused ? TRANS("Error")
                                                                          : TRANS("KEST Quorvel"),
                              outcome.kind == PedalOutcome::Kind::refused ? 124 : 164);
}

//==============================================================================
void IRListComponent::updateInsertIndex(int x, int y)
{
    const int index = getInsertionIndexForPosition(x, y);
    // Moves within the same gap cause no repaint. Outside the table's width the index is -1.
    if (index != insertIndex)
    {
        insertIndex = index;
        repaint();
    }
}

void IRListComponent::resetDragState()
{
    isDragging = false;
    draggedCount = 0;
    insertIndex = -1;
    repaint();
}

bool IRListComponent::isInterestedInDragSource(const SourceDetails& source)
{
    const auto description = source.description.toString();
    return isDeviceConnected() && !isImporting() && !renaming &&
           (description == "IRPoolItem" || description == "IRPoolGroup");
}

void IRListComponent::itemDragEnter(const SourceDetails& source)
{
    isDragging = true;
    const auto description = source.description.toString();
    // The count is used for the outline drawn during the drag; what gets loaded is worked out anew
    // at the drop.
    if (pool != nullptr && (description == "IRPoolItem" || description == "IRPoolGroup"))
        draggedCount = pool->getSelectedIrTrees().size();
    updateInsertIndex(source.localPosition.x, source.localPosition.y);
    repaint();
}

void IRListComponent::itemDragMove(const SourceDetails& source)
{
    // Scrolling begins within 20 pixels of an edge, at most 10 pixels at a time. It comes before
    // the index is computed, because it changes which row lies under the pointer.
    if (auto* view = getViewport())
        view->autoScroll(source.localPosition.x, source.localPosition.y, 20, 10);
    updateInsertIndex(source.localPosition.x, source.localPosition.y);
}

void IRListComponent::itemDragExit(const SourceDetails&)
{
    resetDragState();
}

void IRListComponent::itemDropped(const SourceDetails& source)
{
    const auto description = source.description.toString();
    const int target = insertIndex - 1;
    if (target >= factoryCount && insertIndex > 0 && pool != nullptr &&
        (description == "IRPoolItem" || description == "IRPoolGroup"))
    {
        juce::StringArray paths, names;
        // Rows from the target to the end, the target included: 100 rows and target 97 leave room
        // for 3.
        const int room = getNumRows() - target;
        pool->getSelectedIrFiles(paths, names, room);
        // Paths and names belong together by position, so lists of different length are not used.
        if (paths.size() == names.size() && !paths.isEmpty())
        {
            std::vector<juce::String> pathList(paths.begin(), paths.end());
            std::vector<std::string> nameList;
            for (const auto& name : names)
                nameList.push_back(name.toStdString());
            // IRs of the selection that found no row are told with the result.
            int selected = 0;
            // Nodes without children are the impulse responses themselves; groups are not counted.
            // Five selected with room for three gives 2 left out.
            for (const auto& tree : pool->getSelectedIrTrees())
                selected += tree.getNumChildren() == 0 ? 1 : 0;
            startImport(std::move(pathList), std::move(nameList), target, std::max(0, selected - room));
        }
    }
    deselectAllRows();
    resetDragState();
}

bool IRListComponent::isInterestedInFileDrag(const juce::StringArray& files)
{
    if (!isDeviceConnected() || isImporting() || renaming || files.isEmpty())
        return false;
    // One file with another extension makes the list refuse the whole drag. Whether the files can
    // be read is tested at the drop, not on every move of the mouse.
    return std::all_of(files.begin(), files.end(), isWaveFile);
}

void IRListComponent::fileDragEnter(const juce::StringArray& files, int x, int y)
{
    isDragging = true;
    draggedCount = files.size();
    updateInsertIndex(x, y);
    repaint();
}

void IRListComponent::fileDragMove(const juce::StringArray&, int x, int y)
{
    if (auto* view = getViewport())
        view->autoScroll(x, y, 20, 10);
    updateInsertIndex(x, y);
}

void IRListComponent::fileDragExit(const juce::StringArray&)
{
    resetDragState();
}

void IRListComponent::filesDropped(const juce::StringArray& files, int x, int y)
{
    // The drop position decides, not the last move, as the pointer may have gone on since.
    updateInsertIndex(x, y);
    // The gap above the first row counts as row 0 here, while -1 stays a drop without a target and
    // is ruled out by the next test.
    const int target = std::max(0, insertIndex - 1);
    if (insertIndex != -1 && target >= factoryCount && target < getNumRows())
    {
        const int n = std::min(getNumRows() - target, files.size());
        std::vector<juce::String> paths;
        std::vector<std::string> names;
        // A file that is skipped leaves no free slot: with the second of three unreadable and
        // target 10, the first goes to row 10 and the third to row 11.
        for (int i = 0; i < n; ++i)
            if (isReadableWaveFile(files[i]))
            {
                paths.push_back(files[i]);
                names.push_back(juce::File(files[i]).getFileNameWithoutExtension().toStdString());
            }
        // Files beyond the last row find no slot; they are told with the result.
        if (!paths.empty())
            startImport(std::move(paths), std::move(names), target, files.size() - n);
    }
    deselectAllRows();
    resetDragState();
}

//==============================================================================
void IRListComponent::startImport(std::vector<juce::String> paths, std::vector<std::string> names,
                                  int firstSlot, int leftOut)
{
    if (isImporting())
        return;
    // Releases a job and a notice still held from before; assigning over them would lose track of
    // both.
    cancelImport();
    auto* notice = new QVDialogComponent(TRANS("Importing IRs..."), false);
    QVDialogComponent::launch(notice, TRANS("KEST Quorvel"), 124);
    progressNotice = notice;

    // The job exists before its thread, which receives a share of it as an argument and so does
    // not rely on this component staying alive.
    importJob = std::make_shared<ImportJob>();
    juce::Component::SafePointer<IRListComponent> self(this);
    importJob->thread =
        std::thread(runImport, importJob, self, std::move(paths), std::move(names), firstSlot, leftOut);
}

void IRListComponent::runImport(std::shared_ptr<ImportJob> job,
                                juce::Component::SafePointer<IRListComponent> list,
                                std::vector<juce::String> paths, std::vector<std::string> names,
                                int firstSlot, int leftOut)
{
    ImportOutcome outcome;
    outcome.attempted = static_cast<int>(paths.size());
    outcome.leftOut = leftOut;
    auto failure = QV::ImpulseResponseFailure::none;
    // Files are loaded one after another into consecutive slots. The first failure ends the batch,
    // so those after it are not tried and count as not loaded; a cancel takes effect before the
    // next file.
    for (size_t k = 0; k < paths.size() && failure == QV::ImpulseResponseFailure::none && !job->isCancelled();
         ++k)
    {
        const juce::File file(paths[k]);
        const int slot = firstSlot + static_cast<int>(k);
        bool unconfirmed = false;
        // The failure reason and the unconfirmed mark are both filled in by the call; the second
        // matters only when it returns false.
        if (QV::getInstance().loadImpulseResponse(slot, file, names[k], failure, &unconfirmed))
        {
            ++outcome.loaded;
            // The device loads a longer file cut to what a slot holds; the user hears of it.
            if (file.getSize() > QV::largestImpulseResponseBytes)
                ++outcome.shortened;
        }
        else if (unconfirmed)
            outcome.unconfirmedSlot = slot;
    }
    outcome.failure = static_cast<int>(failure);
    // Marked before the outcome is posted, so that finishImport finds the job finished and need
    // not wait out its time limit.
    job->markFinished();
    // Whoever cancelled has taken over the cleaning up and expects no result.
    if (job->isCancelled())
        return;
    juce::MessageManager::callAsync(
        [list, outcome]
        {
            if (auto* self = list.getComponent())
                self->finishImport(outcome);
        });
}

void IRListComponent::closeNotice()
{
    // The notice or its window may be gone already, so both are looked up before the window is
    // told to end.
    if (auto* notice = progressNotice.getComponent())
        if (auto* window = notice->findParentComponentOfClass<juce::DialogWindow>())
            window->exitModalState(0);
    progressNotice = nullptr;
}

void IRListComponent::finishImport(const ImportOutcome& outcome)
{
    closeNotice();
    if (importJob != nullptr)
    {
        // The outcome was posted after the job was marked finished, so this returns without a real
        // wait and joins the thread.
        importJob->waitAndRelease(longestLoadMs);
        importJob.reset();
    }
    // Done after failures too, since the files before the failing one may have changed their
    // slots.
    rebuildRows();
    // Say what happened, in one notice: a vanished or full pedal is not a fault of the
    // file; a batch says how far it got, and what was cut or left out.
    juce::StringArray parts;
    // Slot 0 is a valid slot, so only a negative value means that none was left unconfirmed.
    const bool unconfirmed = outcome.unconfirmedSlot >= 0;
    const auto failure = static_cast<QV::ImpulseResponseFailure>(outcome.failure);
    if (unconfirmed)
    {
        // The pedal had the whole file when it went or fell silent: it may have taken it,
        // and the user must not be told it surely did not.
        const auto slotText = juce::String(outcome.unconfirmedSlot + 1).paddedLeft('0', 3);
        parts.add(
            (failure == QV::ImpulseResponseFailure::pedalGone
                 ? TRANS("The pedal was disconnected before it confirmed the IR for slot %1, so the slot "
                         "may or may not hold it.")
                 : TRANS("The pedal did not confirm the IR for slot %1, so the slot may or may not hold it."))
                .replace("%1", slotText));
    }
    else
    {
        switch (failure)
        {
        case QV::ImpulseResponseFailure::none:
            break;
        case QV::ImpulseResponseFailure::rejected:
            parts.add(TRANS("Invalid IR data."));
            break;
        case QV::ImpulseResponseFailure::pedalGone:
            parts.add(TRANS("The pedal was disconnected, so the IR was not loaded."));
            break;
        case QV::ImpulseResponseFailure::noAnswer:
            parts.add(TRANS("The pedal did not answer, so the IR was not loaded."));
            break;
        case QV::ImpulseResponseFailure::pedalFull:
            parts.add(TRANS("There is not enough space on the pedal, so the IR was not loaded."));
            break;
        }
    }
    // Taken before the notes on shortened and left-out files are added, so those alone do not turn
    // the notice into an error.
    const bool failed = !parts.isEmpty();
    // The number the user dropped, against which the messages count: 3 attempted and 2 left out
    // make 5. For a single file the counting sentence would add nothing and is skipped.
    const int dropped = outcome.attempted + outcome.leftOut;
    if (failed && dropped > 1)
        parts.add((unconfirmed ? countedText(outcome.loaded,
                                             TRANS("%1 of %2 IRs was loaded, and one more reached the pedal "
                                                   "without being confirmed."),
                                             TRANS("%1 of %2 IRs were loaded, and one more reached the pedal "
                                                   "without being confirmed."))
                               : countedText(outcome.loaded, TRANS("%1 of %2 IRs was loaded."),
                                             TRANS("%1 of %2 IRs were loaded.")))
                      .replace("%2", juce::String(dropped)));
    if (outcome.shortened > 0)
        parts.add(
            dropped == 1
                ? TRANS("The IR was longer than a slot of the pedal holds: only its first 81,920 bytes "
                        "were loaded.")
                : countedText(outcome.shortened,
                              TRANS("%1 of %2 IRs was longer than a slot of the pedal holds: only its "
                                    "first 81,920 bytes were loaded."),
                              TRANS("%1 of %2 IRs were longer than a slot of the pedal holds: only their "
                                    "first 81,920 bytes were loaded."))
                      .replace("%2", juce::String(dropped)));
    if (outcome.leftOut > 0)
        parts.add(
            partText(outcome.leftOut, dropped,
                     TRANS("The IR was not loaded: there is no slot below the row it was dropped on."),
                     TRANS("%1 of %2 IRs was not loaded: there are no more slots below the row they were "
                           "dropped on."),
                     TRANS("%1 of %2 IRs were not loaded: there are no more slots below the row they "
                           "were dropped on.")));
    // The window grows by 56 pixels for each further message: one gives 124, three give 236. An
    // import with nothing to report shows no notice.
    if (!parts.isEmpty())
        QVDialogComponent::launch(new QVDialogComponent(parts.joinIntoString("\n"), true),
                                  failed ? TRANS("Error") : TRANS("KEST Quorvel"),
                                  124 + 56 * (parts.size() - 1));
    // Counted and announced last, when the job is released and the rows are new, so listeners find
    // the finished state.
    ++finishedImports;
    sendChangeMessage();
}

//==============================================================================
void IRListComponent::deviceStateChanged()
{
    // The state is read again on the message thread: notifications travel on threads of
    // their own and may arrive out of order, and the newest state is the one to show.
    handOffToMessageThread(this, [](IRListComponent& list)
                           { list.handleDeviceState(QV::getInstance().getState()); });
}

void IRListComponent::handleDeviceState(int state)
{
    switch (state)
    {
    // The rows are left alone while connecting; the repaint brings the status message over them up
    // to date. They are rebuilt once the pedal is connected.
    case DeviceState::Connecting:
        repaint();
        break;
    case DeviceState::Connected:
        rebuildRows();
        break;
    // In these states the rows no longer stand for anything that can be edited, so they are
    // emptied and the status message is left to explain why.
    case DeviceState::Disconnected:
    case DeviceState::PortsGone:
    case DeviceState::RestoringDefaults:
        clearRows();
        break;
    default:
        break;
    }
}

void IRListComponent::impulseResponsesChanged()
{
    // The whole list is read again, as the notification does not say which slot changed.
    handOffToMessageThread(this, [](IRListComponent& list) { list.rebuildRows(); });
}
