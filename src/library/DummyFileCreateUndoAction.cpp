// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/DummyFileCreateUndoAction.h"

#include "library/PatchPoolFiles.h"

DummyFileCreateUndoAction::DummyFileCreateUndoAction(juce::File createdFile) : file(std::move(createdFile)) {}

bool DummyFileCreateUndoAction::perform()
{
    // The first perform finds the file in place; a redo brings it back from the trash.
    if (keptAside != juce::File() && keptAside.existsAsFile() && !file.exists() &&
        movePoolFile(keptAside, file))
        keptAside = juce::File();
    return true;
}

bool DummyFileCreateUndoAction::undo()
{
    if (!file.existsAsFile())
        return true;
    const auto trash = getPoolTrashFolder();
    if (makePoolFolder(trash))
    {
        const auto aside =
            trash.getNonexistentChildFile(file.getFileNameWithoutExtension(), file.getFileExtension(), false);
        if (movePoolFile(file, aside))
        {
            keptAside = aside;
            return true;
        }
    }
    // Where it cannot be kept it goes, as it always did: a pool never keeps a file its list
    // does not name.
    file.deleteFile();
    return true;
}
