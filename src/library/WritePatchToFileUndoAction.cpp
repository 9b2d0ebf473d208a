// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/WritePatchToFileUndoAction.h"

#include "device/PatchData.h"
#include "devicelink/UserFileWriter.h"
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
    {
        // Whole or not at all: a failed write leaves the file as it was, and the patch held
        // here stays for the next try.
        if (!UserFileWriter::write(file, patch.rawData->getData(), patch.rawData->getSize()))
            return true;
    }
    else
        file.deleteFile();
    patch = previous;
    return true;
}
