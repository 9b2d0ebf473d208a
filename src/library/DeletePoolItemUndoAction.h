// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>
#include <vector>

/** The deletion of pool rows with their files, as one step of the application undo
    manager; both pools delete through deleteFromPool.

    The step takes the rows out of the tree (and the groups of groupType they leave
    empty), has the pool save the list without them, and only then moves their files
    into the trash folder. Only plain file names of the folder are moved, and with
    fileExtension given only names with that extension (compared without case). When the
    save or a move fails, everything is put back as it was (the list saved again when it
    had been saved without the rows) and nothing reaches the undo history, so a refused
    deletion never costs an earlier step.

    Undo moves every file back and then the rows, or nothing: when a file cannot come back,
    what moved goes back into the trash, the user is told, and the step stays done and
    undoable (ApplicationUndoManager::keepCurrentStep) for when the cause is gone. While its
    files are in the trash the step holds them there (holdTrashFile). */
class DeletePoolItemUndoAction : public juce::UndoableAction
{
public:
    /** Writes the pool's list as the tree is now, telling nothing; true when it reached the disk. */
    using SaveList = std::function<bool()>;

    enum class Outcome
    {
        deleted,
        /** The list without the rows could not be saved: nothing changed. */
        notSaved,
        /** A file could not be moved into the trash: nothing changed. */
        notMoved
    };

    /** Deletes nodes (children of root or of its groups) as one new transaction. */
    static Outcome deleteFromPool(std::vector<juce::ValueTree> nodes, juce::ValueTree root,
                                  const juce::Identifier& groupType, juce::File poolFolder,
                                  juce::String fileExtension, SaveList save);

    /** What a pool tells of a refused deletion, in its own words; notMoved holds %1 for
        the trash folder. */
    struct RefusalTexts
    {
        juce::String notSaved, notMoved;
    };

    /** The pool's side of deleteFromPool's outcome: nothing for deleted; for notSaved the
        rows are back as the list on the disk has them, so unsavedChanges goes back to
        unsavedBefore; either refusal is told once through tell. */
    static void settleRefusal(Outcome outcome, bool& unsavedChanges, bool unsavedBefore,
                              const RefusalTexts& texts,
                              const std::function<void(const juce::String&)>& tell);

    DeletePoolItemUndoAction(std::vector<juce::ValueTree> nodes, juce::ValueTree root,
                             juce::Identifier groupType, juce::File poolFolder, juce::String fileExtension,
                             SaveList save);
    ~DeletePoolItemUndoAction() override;

    bool perform() override;
    bool undo() override;

private:
    /** A node taken out of parent at index; put back in the reverse order. */
    struct Removal
    {
        juce::ValueTree parent, node;
        int index;
    };

    void report(Outcome how);
    void removeRows();
    void putRowsBack();
    /** Moves the named files from one folder to the other; on a failure moves back what
        it moved and returns false. */
    static bool moveAll(const std::vector<juce::String>& names, const juce::File& from, const juce::File& to);
    void holdMovedFiles(bool hold);

    std::vector<juce::ValueTree> nodes;
    juce::ValueTree root;
    juce::Identifier groupType;
    juce::File poolFolder;
    juce::String extension;
    SaveList save;
    std::vector<Removal> removals;
    std::vector<juce::String> movedFiles;
    /** Where a failed perform tells why (the manager deletes a step that failed). */
    std::shared_ptr<Outcome> outcome;
    /** The rows are out and their files in the trash. */
    bool done = false;
};
