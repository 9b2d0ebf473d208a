// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/ClipboardClip.h"
#include "device/QuorvelDeviceDelegate.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class ClipboardLabelCellComponent;

/** The clipboard folder: "Clipboard" in the program's Documents folder (not created). */
juce::File getClipboardFolder();

/** The clip list of the editor page: one row per ".kpcd" clip file in the clipboard
    folder, in the order of "Clips.db" (which this component owns and rewrites atomically
    after every add, delete and reorder). Rows show number, name, load and the clip's
    effect icons; they are renamed in place, reordered by drag, deleted from their menu,
    and ".kpcd" files dropped from outside are copied in.

    Nothing the user keeps is lost on a failure: a deleted clip's file goes only once a
    list without it is saved, a damaged list is never written over unless a copy of it
    was kept, and only files that read as clips are listed. Each action whose result
    could not be stored is told once, in the program's dialog.

    The selected row is the one the user last clicked; it follows its clip when rows are
    deleted or moved (or becomes -1 when its clip is gone). Paste and drag-out use it. */
class ClipboardComponent : public juce::TableListBox,
                           public juce::TableListBoxModel,
                           public juce::DragAndDropTarget,
                           public juce::FileDragAndDropTarget,
                           public QuorvelDeviceDelegate
{
public:
    static constexpr int rowHeight = 67;
    static constexpr int headerHeight = 35;

    ClipboardComponent();
    ~ClipboardComponent() override;

    /** Appends a clip file that already lies in the clipboard folder as the last row and
        saves the list. A file that is not there or does not read as a clip (a clip that
        could not be written) adds no row: the user is told, and false returned. */
    bool addClip(juce::File clipFile);

    /** The selected row's "filename"; empty when no row is selected or it names none. */
    juce::String getSelectedClipFilename() const;
    /** The selected row's "usage" (slot units); 0 in the same cases. */
    int getSelectedClipUsage() const;
    /** The row last clicked, kept on the same clip across deletes and moves; -1 none. */
    int getSelectedRow() const { return selectedRow; }
    /** The selected row's clip record (as last read), or null. */
    const ClipboardClip* getSelectedClip() const;
    /** One record per row, in row order (empty records for unread or missing files). */
    const std::vector<ClipboardClip>& getClips() const { return clips; }

    /** For a drag of the selected row out of the program: a copy of its clip file in the
        clipboard's "Temp" folder, named after the clip; a default File when the row
        names no existing file or the copy failed. */
    juce::File makeDragOutCopy() const;

    /** The shown patch's processor load as a fraction of the pedal's capacity; written by
        the editor page at each rebuild, read by the rows and the chain's drop test. */
    float patchLoad = 0.0f;

    /** Row number where a drag at this position would insert: 0 before the first row, the
        row count after the last; -1 right of the list. */
    int getDropRow() const { return dropRow; }

    //==============================================================================
    int getNumRows() override;
    void paintRowBackground(juce::Graphics&, int row, int width, int height, bool selected) override;
    void paintCell(juce::Graphics&, int row, int columnId, int width, int height, bool selected) override;
    void cellClicked(int row, int columnId, const juce::MouseEvent&) override;
    void cellDoubleClicked(int row, int columnId, const juce::MouseEvent&) override;
    void selectedRowsChanged(int) override {}
    void listWasScrolled() override {}
    juce::var getDragSourceDescription(const juce::SparseSet<int>& rows) override;

    void paintOverChildren(juce::Graphics&) override;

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

    /** From a device thread: the clips are read again on the message thread (connected
        state only), without making the device wait. */
    void deviceStateChanged() override;
    void effectsChanged() override;

    //==============================================================================
    /** Records that the user has been told the clip file of this name cannot be read;
        true when that was not told before. A paste that finds a clip damaged and the
        list's own reload speak once between them about one file. */
    bool markToldUnreadable(const juce::String& filename);

    /** Internal operations, public for the row menu, the name label and tests. */
    void reloadClips();
    void renameClip(int columnId, int row, const juce::String& text);
    void deleteClip(int menuResult, int row);
    void moveRow(int from, int toDropRow);
    void showRowMenu(int row);
    /** The clip's icon strip for the Icons column; null when the column has no size. */
    juce::Image createIconStrip(const ClipboardClip& clip);
    ClipboardLabelCellComponent& getNameEditor() { return *nameEditor; }
    /** The list as last loaded or saved (for tests). */
    juce::ValueTree getRootTree() const { return root; }

private:
    void loadDatabase();
    /** Appends a row for each clip file of the folder that no row names; the count. */
    int recoverUnlistedClips();
    bool saveDatabase();
    void appendItem(const juce::String& filename, int usage);
    /** Lists a clip file of the clipboard folder as the last row when it reads as a clip;
        false (nothing changed, nothing told) otherwise. */
    bool appendClipFile(const juce::File& clipFile);
    /** Deletes the files of removed rows that the saved list no longer names. */
    void deleteForgottenFiles();
    /** Tells once about listed clips that could not be read in the last reload. */
    void tellUnreadableClips();
    /** Copies a dropped clip file in under a time-stamped name and lists the copy; tells
        the user when it could not be copied or is no clip (the copy is then removed). */
    void addDroppedFile(const juce::File& source);
    void updateDropRow(int x, int y, bool repaintWhenChanged);
    void setSelectedRow(int row);
    juce::File clipFileOfRow(int row) const;
    void showFailure(const juce::String& message);

    std::vector<juce::Image> iconStrips;
    std::vector<ClipboardClip> clips;
    /** Whether each row's file was read successfully: only those are renamed. */
    std::vector<bool> clipRead;
    int selectedRow = -1;
    juce::ValueTree root{"root"};
    bool itemDragOver = false;
    bool fileDragOver = false;
    int dropRow = -1;
    std::unique_ptr<ClipboardLabelCellComponent> nameEditor;
    bool listening = false;
    /** False while "Clips.db" is a damaged list of which no copy could be kept: it is
        then never written over. */
    bool databaseWritable = true;
    /** Files of deleted rows, kept until a list that no longer names them is saved. */
    std::vector<juce::File> forgottenFiles;
    /** The rows' file names already told as unreadable (each is told once per run). */
    juce::StringArray toldUnreadable;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ClipboardComponent)
};
