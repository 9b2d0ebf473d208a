// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/WritePatchToFileUndoAction.h"

#include "device/PatchData.h"
#include "online/ServerConnection.h"

WritePatchToFileUndoAction::WritePatchToFileUndoAction(juce::File patchFile, PatchRecord record)
    : file(std::move(patchFile)), patch(std::move(record))
{
}

bool WritePatchToFileUndoAction::perform()
{
    return swap();
}

bool WritePatchToFileUndoAction::undo()
{
    return swap();
}

bool WritePatchToFileUndoAction::swap()
{
    PatchRecord previous;
    if (!readPatchFile(file, previous, ServerConnection::getInstance().isEnglish()))
        previous = PatchRecord();
    if (patch.rawData != nullptr && patch.rawData->getSize() > 0)
        file.replaceWithData(patch.rawData->getData(), patch.rawData->getSize());
    else
        file.deleteFile();
    patch = previous;
    return true;
}
