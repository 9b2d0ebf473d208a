// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/DeletePoolItemUndoAction.h"

#include "library/ApplicationUndoManager.h"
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

DeletePoolItemUndoAction::Outcome
DeletePoolItemUndoAction::deleteFromPool(std::vector<juce::ValueTree> removedNodes, juce::ValueTree poolRoot,
                                         const juce::Identifier& groups, juce::File folder,
                                         juce::String fileExtension, SaveList saveList)
{
    auto* undo = getApplicationUndoManager();
    undo->beginNewTransaction();
    auto* action =
        new DeletePoolItemUndoAction(std::move(removedNodes), std::move(poolRoot), groups, std::move(folder),
                                     std::move(fileExtension), std::move(saveList));
    // The manager deletes a step that failed, so the step reports here how it ended.
    auto outcome = std::make_shared<Outcome>(Outcome::deleted);
    action->outcome = outcome;
    undo->perform(action);
    return *outcome;
}

void DeletePoolItemUndoAction::settleRefusal(Outcome how, bool& unsavedChanges, bool unsavedBefore,
                                             const RefusalTexts& texts,
                                             const std::function<void(const juce::String&)>& tell)
{
    if (how == Outcome::deleted)
        return;
    if (how == Outcome::notSaved)
    {
        // The rows are back as the list on the disk still has them: nothing changed.
        unsavedChanges = unsavedBefore;
        tell(texts.notSaved);
        return;
    }
    tell(texts.notMoved.replace("%1", getPoolTrashFolder().getFullPathName()));
}

DeletePoolItemUndoAction::DeletePoolItemUndoAction(std::vector<juce::ValueTree> removedNodes,
                                                   juce::ValueTree poolRoot, juce::Identifier groups,
                                                   juce::File folder, juce::String fileExtension,
                                                   SaveList saveList)
    : nodes(std::move(removedNodes)), root(std::move(poolRoot)), groupType(std::move(groups)),
      poolFolder(std::move(folder)), extension(std::move(fileExtension)), save(std::move(saveList))
{
}

DeletePoolItemUndoAction::~DeletePoolItemUndoAction()
{
    holdMovedFiles(false);
}

void DeletePoolItemUndoAction::holdMovedFiles(bool hold)
{
    const auto trash = getPoolTrashFolder();
    for (const auto& name : movedFiles)
        hold ? holdTrashFile(getFileInFolder(trash, name)) : releaseTrashFile(getFileInFolder(trash, name));
    if (!hold)
        movedFiles.clear();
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

void DeletePoolItemUndoAction::report(Outcome how)
{
    if (outcome != nullptr)
        *outcome = how;
}

void DeletePoolItemUndoAction::removeRows()
{
    removals.clear();
    for (const auto& node : nodes)
    {
        auto parent = node.getParent();
        if (!parent.isValid())
            continue;
        const int index = parent.indexOf(node);
        removals.push_back({parent, node, index});
        parent.removeChild(index, nullptr);
    }
    for (int i = root.getNumChildren(); --i >= 0;)
    {
        auto child = root.getChild(i);
        if (child.hasType(groupType) && child.getNumChildren() == 0)
        {
            removals.push_back({root, child, i});
            root.removeChild(i, nullptr);
        }
    }
}

void DeletePoolItemUndoAction::putRowsBack()
{
    for (auto it = removals.rbegin(); it != removals.rend(); ++it)
        it->parent.addChild(it->node, it->index, nullptr);
    removals.clear();
}

bool DeletePoolItemUndoAction::perform()
{
    // An undo that could not bring the files back left the step done: nothing to do again.
    if (done)
        return true;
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

    const auto trash = getPoolTrashFolder();
    if (!toMove.empty() && !makePoolFolder(trash))
    {
        report(Outcome::notMoved);
        return false;
    }
    removeRows();
    // The files go only once the list without them is saved, so a failed save never leaves
    // an entry whose file has gone to the trash.
    if (save && !save())
    {
        putRowsBack();
        report(Outcome::notSaved);
        return false;
    }
    if (!moveAll(toMove, poolFolder, trash))
    {
        putRowsBack();
        report(Outcome::notMoved);
        // The list on the disk lacks the rows whose files stayed: it is written again.
        if (save)
            save();
        return false;
    }
    movedFiles = std::move(toMove);
    holdMovedFiles(true);
    done = true;
    return true;
}

bool DeletePoolItemUndoAction::undo()
{
    if (!done)
        return true;
    // Every file back, or none: a row that came back without its file would leave the only
    // copy in the trash.
    if (!movedFiles.empty() && !poolFolder.isDirectory())
        makePoolFolder(poolFolder);
    if (!moveAll(movedFiles, getPoolTrashFolder(), poolFolder))
    {
        showLibraryNotice(
            TRANS("The deletion could not be undone: the files could not be moved back into \"%1\". "
                  "The deleted items stay deleted; Undo can bring them back once the folder takes them.")
                .replace("%1", poolFolder.getFullPathName()));
        getApplicationUndoManager()->keepCurrentStep();
        return true;
    }
    holdMovedFiles(false);
    done = false;
    putRowsBack();
    if (save)
        save();
    return true;
}
