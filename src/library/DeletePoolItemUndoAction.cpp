// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/DeletePoolItemUndoAction.h"

#include "library/LibraryNotice.h"
#include "library/PatchPoolFiles.h"

#include <algorithm>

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
    : DeletePoolItemUndoAction(std::vector<juce::ValueTree>{std::move(removedNode)}, std::move(folder),
                               std::move(fileExtension), std::move(save))
{
}

DeletePoolItemUndoAction::DeletePoolItemUndoAction(std::vector<juce::ValueTree> removedNodes,
                                                   juce::File folder, juce::String fileExtension,
                                                   std::function<bool()> save)
    : nodes(std::move(removedNodes)), poolFolder(std::move(folder)), extension(std::move(fileExtension)),
      saveFirst(std::move(save))
{
}

DeletePoolItemUndoAction::~DeletePoolItemUndoAction()
{
    holdMovedFiles(false);
}

void DeletePoolItemUndoAction::holdMovedFiles(bool hold)
{
    if (inTrash == hold)
        return;
    inTrash = hold;
    const auto trash = getPoolTrashFolder();
    for (const auto& name : movedFiles)
        hold ? holdTrashFile(getFileInFolder(trash, name)) : releaseTrashFile(getFileInFolder(trash, name));
}

bool DeletePoolItemUndoAction::moveAll(const std::vector<juce::String>& names, const juce::File& from,
                                       const juce::File& to)
{
    for (size_t i = 0; i < names.size(); ++i)
        if (!movePoolFile(getFileInFolder(from, names[i]), getFileInFolder(to, names[i])))
        {
            for (size_t back = 0; back < i; ++back)
                movePoolFile(getFileInFolder(to, names[back]), getFileInFolder(from, names[back]));
            return false;
        }
    return true;
}

bool DeletePoolItemUndoAction::perform()
{
    holdMovedFiles(false);
    movedFiles.clear();
    juce::StringArray names;
    for (const auto& node : nodes)
    {
        if (node.getNumChildren() > 0)
            for (const auto& child : node)
                names.add(child["filename"].toString());
        else
            names.add(node["filename"].toString());
    }

    std::vector<juce::String> toMove;
    for (const auto& name : names)
    {
        // A name from the database that is not one plain file name names nothing here.
        auto source = fileOf(poolFolder, name, extension);
        if (source != juce::File() && source.existsAsFile() &&
            std::find(toMove.begin(), toMove.end(), name) == toMove.end())
            toMove.push_back(name);
    }
    if (toMove.empty())
        return true;

    auto trash = getPoolTrashFolder();
    if (!makePoolFolder(trash))
        return false;
    if (saveFirst && !saveFirst())
        return false;
    if (!moveAll(toMove, poolFolder, trash))
        return false;
    movedFiles = std::move(toMove);
    holdMovedFiles(true);
    return true;
}

bool DeletePoolItemUndoAction::undo()
{
    if (movedFiles.empty() || !inTrash)
        return true;
    const auto trash = getPoolTrashFolder();
    // Every file back, or none: a row that came back without its file would leave the only
    // copy in the trash, which goes when the pools close.
    if (!poolFolder.isDirectory())
        makePoolFolder(poolFolder);
    if (!moveAll(movedFiles, trash, poolFolder))
    {
        showLibraryNotice(
            TRANS("The deletion could not be undone: the files could not be moved back into \"%1\". "
                  "The deleted items stay deleted.")
                .replace("%1", poolFolder.getFullPathName()));
        return false;
    }
    holdMovedFiles(false);
    return true;
}
