// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/QVInlineEditableTableListBox.h"
#include "device/EditStoreOutcome.h"
#include "device/PatchBatch.h"
#include "device/PatchRenameOutcome.h"
#include "device/QuorvelDeviceDelegate.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class PatchPoolComponent;

/** The table of the pedal's patches. Page mode (0): preview, rename in place, reorder by
    dragging, drops from the pool and from files. Editor mode (1): selecting a row makes
    that patch the one being edited, asking first when unsaved edits would be lost. */
class PatchListComponent : public QVInlineEditableTableListBox,
                           public juce::TableListBoxModel,
                           public juce::DragAndDropTarget,
                           public juce::FileDragAndDropTarget,
                           public QuorvelDeviceDelegate,
                           public juce::ChangeBroadcaster
{
public:
    explicit PatchListComponent(int editorMode);
    ~PatchListComponent() override;

    /** The pool of the same page; null in editor mode. */
    PatchPoolComponent* pool = nullptr;

    void rebuildRows();
    /** Selects the row and makes it the current one; a patch of the device whose row
        the list does not hold yet is selected when the rows come. */
    void selectRowAndMakeCurrent(int row);
    void selectEditingPatchRow();
    void reselectEditingPatchRow();
    /** Runs "Save Changes" modally for a caller that stays on the patch; false when the
        user cancelled ("OK" stored the edit buffer, "No" dropped the edits in the program
        and on the pedal). */
    bool showSaveChangesDialog();
    /** The same, answering the dialog's result (SavePatchDialogComponent). With
        `patchChangeFollows` the caller selects another patch next, which drops the
        pedal's edits itself: "No" then only restores the program's copy. On "OK",
        afterStored (when given) runs on the message thread once the pedal has stored the
        edits, and not at all when it did not: the edits then stay, told. */
    int askSaveChanges(bool patchChangeFollows, std::function<void()> afterStored = {});
    /** The outcome the last "Save Changes" handed to this list, none before the first. */
    std::optional<EditStoreOutcome> getLastSaveChangesOutcome() const { return lastSaveChangesOutcome; }
    /** The outcome the last rename from this list handed to it, none before the first. */
    std::optional<PatchRenameOutcome> getLastRenameOutcome() const { return lastRenameOutcome; }
    void showPropertiesDialog();
    void showRowMenu(int row);
    void handleRowMenuResult(int result, int row);
    /** A cell's edited text: column 2 the name, column 3 the comment. */
    void cellTextEdited(int columnId, int row, const juce::String& newText);

    int getLastSelectedRow() const { return selectedRow; }
    int getCurrentRow() const { return currentRow; }
    int getDropGap() const { return dropGap; }
    bool isImporting() const { return importNotice != nullptr; }

    juce::String getCellText(int columnId, int row) override;
    void cellTextChanged(int columnId, int row, const juce::String& newText) override;

    void paintOverChildren(juce::Graphics&) override;
    bool keyPressed(const juce::KeyPress&) override;

    int getNumRows() override;
    void paintRowBackground(juce::Graphics&, int row, int width, int height, bool selected) override;
    void paintCell(juce::Graphics&, int row, int columnId, int width, int height, bool selected) override;
    juce::Component* refreshComponentForCell(int row, int columnId, bool selected,
                                             juce::Component* existing) override;
    void cellClicked(int row, int columnId, const juce::MouseEvent&) override;
    void selectedRowsChanged(int lastRowSelected) override;
    juce::var getDragSourceDescription(const juce::SparseSet<int>& rows) override;

    bool isInterestedInDragSource(const SourceDetails&) override;
    void itemDragEnter(const SourceDetails&) override;
    void itemDragMove(const SourceDetails&) override;
    void itemDragExit(const SourceDetails&) override;
    void itemDropped(const SourceDetails&) override;

    bool isInterestedInFileDrag(const juce::StringArray& files) override;
    void fileDragEnter(const juce::StringArray& files, int x, int y) override;
    void fileDragMove(const juce::StringArray& files, int x, int y) override;
    void fileDragExit(const juce::StringArray& files) override;
    void filesDropped(const juce::StringArray& files, int x, int y) override;

    void deviceStateChanged() override;
    void effectsChanged() override;
    void editingPatchChanged() override;
    void patchListChanged() override;
    void patchBatchFinished(const PatchBatchResult& result) override;
    void aboutToLeaveEditingPatch() override;

    /** Moves the selected rows to the gap; public for the drop and for tests. */
    void moveSelectedRowsTo(int gap);
    /** How the last move of rows (or its undo) ended, as the pedal answered; empty before. */
    const std::optional<PatchBatchResult>& getLastMoveResult() const { return lastMove; }

private:
    struct PatchListRow
    {
        std::string name;
        std::string comment;
        bool hasMissingEffects = false;
    };

    void updateRowsAndColumns();
    /** Makes row the patch being edited (editor mode); skipSelect: the pedal is on it. */
    void selectForEditing(int row, bool skipSelect);
    void saveChangesFinished(const EditStoreOutcome& outcome, const std::function<void()>& afterStored);
    void renameFinished(const PatchRenameOutcome& outcome);
    void updateDropGap(int x, int y);
    void endDrop();
    void closeImportNotice();
    void onDeviceState(int state);
    bool canAcceptDrops() const;

    juce::uint32 lastKeyTime = 0;
    int selectedRow = -1;
    int currentRow = -1;
    int rowToSelect = -1;
    std::vector<PatchListRow> rows;
    bool dragOver = false;
    int dragCount = 0;
    int dropGap = -1;
    const bool editorMode;
    juce::Component::SafePointer<juce::Component> importNotice;
    std::optional<PatchBatchResult> lastMove;
    bool listening = false;
    bool restoringSelection = false;
    std::optional<EditStoreOutcome> lastSaveChangesOutcome;
    std::optional<PatchRenameOutcome> lastRenameOutcome;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PatchListComponent)
};
