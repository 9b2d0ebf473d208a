// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <vector>

/** Moves the files of a removed pool node (or of a group's children) into the trash
    folder; undo moves them back. Only plain file names of the folder are moved, and with
    fileExtension given only names with that extension (compared without case): a database
    entry never moves the database or anything else out of the folder.

    A file goes only once the list that no longer names it is saved: when saveFirst is
    given, perform calls it before moving anything, and fails (moving nothing) when it
    returns false. perform also fails, putting back what it moved, when a file cannot be
    moved, so no file is left that no list names. */
class DeletePoolItemUndoAction : public juce::UndoableAction
{
public:
    DeletePoolItemUndoAction(juce::ValueTree node, juce::File poolFolder, juce::String fileExtension = {},
                             std::function<bool()> saveFirst = {});

    bool perform() override;
    bool undo() override;

private:
    juce::ValueTree node;
    juce::File poolFolder;
    juce::String extension;
    std::function<bool()> saveFirst;
    std::vector<juce::String> movedFiles;
};
