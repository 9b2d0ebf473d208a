// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/DummyFileCreateUndoAction.h"

#include "library/LibraryNotice.h"
#include "library/PatchPoolFiles.h"

DummyFileCreateUndoAction::DummyFileCreateUndoAction(juce::File createdFile) : file(std::move(createdFile)) {}

DummyFileCreateUndoAction::~DummyFileCreateUndoAction()
{
    if (keptAside != juce::File())
        releaseTrashFile(keptAside);
}

bool DummyFileCreateUndoAction::perform()
{
    // The first perform finds the file in place; a redo brings it back from the trash.
    if (keptAside == juce::File() || file.exists())
        return true;
    if (keptAside.existsAsFile() && movePoolFile(keptAside, file))
    {
        releaseTrashFile(keptAside);
        keptAside = juce::File();
        return true;
    }
    // A row must never come back without its file: the redo stops here (the manager then
    // forgets its history), and the user hears why.
    showLibraryNotice(TRANS("\"%1\" could not be put back into the pool, so the addition was not redone.")
                          .replace("%1", file.getFileName()));
    return false;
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
            holdTrashFile(aside);
        }
    }
    // A file that cannot be kept aside stays where it is: deleting it would leave a redo
    // nothing to bring back, and the copy is the user's.
    return true;
}
