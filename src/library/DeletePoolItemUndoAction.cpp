// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/DeletePoolItemUndoAction.h"

#include "library/PatchPoolFiles.h"

DeletePoolItemUndoAction::DeletePoolItemUndoAction(juce::ValueTree removedNode, juce::File folder)
    : node(std::move(removedNode)), poolFolder(std::move(folder))
{
}

bool DeletePoolItemUndoAction::perform()
{
    auto trash = getPoolTrashFolder();
    if (!trash.isDirectory())
    {
        trash.deleteFile();
        trash.createDirectory();
    }
    juce::StringArray names;
    if (node.getNumChildren() > 0)
        for (const auto& child : node)
            names.add(child["filename"].toString());
    else
        names.add(node["filename"].toString());

    for (const auto& name : names)
    {
        // A name from the database that is not one plain file name names nothing here.
        auto source = getFileInFolder(poolFolder, name);
        if (source == juce::File() || !source.existsAsFile())
            continue;
        movePoolFile(source, getFileInFolder(trash, name));
        movedFiles.push_back(name);
    }
    return true;
}

bool DeletePoolItemUndoAction::undo()
{
    auto trash = getPoolTrashFolder();
    for (const auto& name : movedFiles)
        movePoolFile(getFileInFolder(trash, name), getFileInFolder(poolFolder, name));
    return true;
}
