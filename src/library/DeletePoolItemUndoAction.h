// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

/** Moves the files of a removed pool node (or of a group's children) into the trash
    folder; undo moves them back. */
class DeletePoolItemUndoAction : public juce::UndoableAction
{
public:
    DeletePoolItemUndoAction(juce::ValueTree node, juce::File poolFolder);

    bool perform() override;
    bool undo() override;

private:
    juce::ValueTree node;
    juce::File poolFolder;
    std::vector<juce::String> movedFiles;
};
