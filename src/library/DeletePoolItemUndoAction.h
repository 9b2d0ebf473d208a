// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <vector>

/** Moves the files of removed pool nodes (or of a group's children) into the trash
    folder; undo moves them back. Only plain file names of the folder are moved, and with
    fileExtension given only names with that extension (compared without case): a database
    entry never moves the database or anything else out of the folder.

    A file goes only once the list that no longer names it is saved: when saveFirst is
    given, perform calls it before moving anything, and fails (moving nothing) when it
    returns false. perform also fails, putting back what it moved, when a file cannot be
    moved, so no file is left that no list names.

    The nodes of one deletion are one action, so that their files come back as a whole:
    an undo that cannot bring back every file puts back in the trash what it moved, tells
    the user and fails, so the rows stay out (the undo manager then drops the step). While
    the files are in the trash the action holds them there (holdTrashFile). */
class DeletePoolItemUndoAction : public juce::UndoableAction
{
public:
    DeletePoolItemUndoAction(juce::ValueTree node, juce::File poolFolder, juce::String fileExtension = {},
                             std::function<bool()> saveFirst = {});
    DeletePoolItemUndoAction(std::vector<juce::ValueTree> nodes, juce::File poolFolder,
                             juce::String fileExtension, std::function<bool()> saveFirst);
    ~DeletePoolItemUndoAction() override;

    bool perform() override;
    bool undo() override;

private:
    /** Moves the named files from one folder to the other; on a failure moves back what
        it moved and returns false. */
    static bool moveAll(const std::vector<juce::String>& names, const juce::File& from, const juce::File& to);
    void holdMovedFiles(bool hold);

    std::vector<juce::ValueTree> nodes;
    juce::File poolFolder;
    juce::String extension;
    std::function<bool()> saveFirst;
    std::vector<juce::String> movedFiles;
    /** The moved files are in the trash now. */
    bool inTrash = false;
};
