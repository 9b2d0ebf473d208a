// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/DeletePoolItemUndoAction.h"

#include "library/PatchPoolFiles.h"

namespace
{
juce::File fileOf(const juce::File& folder, const juce::String& name, const juce::String& extension)
{
    auto file = getFileInFolder(folder, name);
    if (extension.isNotEmpty() && !file.getFileExtension().equalsIgnoreCase(extension))
        return {};
    return file;
}
} // namespace

DeletePoolItemUndoAction::DeletePoolItemUndoAction(juce::ValueTree removedNode, juce::File folder,
                                                   juce::String fileExtension, std::function<bool()> save)
    : node(std::move(removedNode)), poolFolder(std::move(folder)), extension(std::move(fileExtension)),
      saveFirst(std::move(save))
{
}

bool DeletePoolItemUndoAction::perform()
{
    movedFiles.clear();
    juce::StringArray names;
    if (node.getNumChildren() > 0)
        for (const auto& child : node)
            names.add(child["filename"].toString());
    else
        names.add(node["filename"].toString());

    std::vector<juce::String> toMove;
    for (const auto& name : names)
    {
        // A name from the database that is not one plain file name names nothing here.
        auto source = fileOf(poolFolder, name, extension);
        if (source != juce::File() && source.existsAsFile())
            toMove.push_back(name);
    }
    if (toMove.empty())
        return true;

    auto trash = getPoolTrashFolder();
    if (!makePoolFolder(trash))
        return false;
    if (saveFirst && !saveFirst())
        return false;
    for (const auto& name : toMove)
    {
        if (!movePoolFile(getFileInFolder(poolFolder, name), getFileInFolder(trash, name)))
        {
            undo();
            movedFiles.clear();
            return false;
        }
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
