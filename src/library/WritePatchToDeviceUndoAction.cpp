// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/WritePatchToDeviceUndoAction.h"

#include "device/QV.h"
#include "library/ApplicationUndoManager.h"
#include "library/PatchWriteQueue.h"
#include "library/WritePatchesToDeviceUndoAction.h"

#include <algorithm>

// Writes one patch file into a slot of the pedal and can put the former patch back. perform copies
// the slot's record as a backup, then posts the load to the patch-write worker; undo posts the
// backup as a batch of one. A negative slot is taken as 0.
WritePatchToDeviceUndoAction::WritePatchToDeviceUndoAction(juce::File patchFile, int targetSlot)
    : file(std::move(patchFile)), slot(std::max(0, targetSlot))
{
}

bool WritePatchToDeviceUndoAction::perform()
{
    auto& device = QV::getInstance();
    if (!session.mayWrite())
        return true;
    {
        std::lock_guard<std::mutex> guard(device.patchLock);
        // A slot past the end writes nothing and leaves backedUp false, so undo does nothing
        // either.
        if (static_cast<size_t>(slot) >= device.patches.size())
            return true;
        backup = device.patches[static_cast<size_t>(slot)];
        backedUp = true;
    }
    // Awaited on the patch-write worker, behind any batch before it, and told when the
    // pedal did not take it.
    PatchWriteQueue::getInstance().post(
        [path = file.getFullPathName(), target = slot]
        {
            WritePatchesToDeviceUndoAction::ToldByAction own;
            WritePatchesToDeviceUndoAction::tellHowItEnded(
                QV::getInstance().loadPatchFilesIntoSlots({path}, {target}), 0);
        });
    return true;
}

bool WritePatchToDeviceUndoAction::undo()
{
    // Still returns true when there is nothing to put back: a false would make the UndoManager
    // clear its history.
    if (!backedUp || !session.mayWrite())
        return true;
    PatchWriteQueue::getInstance().post(
        [record = backup]
        {
            WritePatchesToDeviceUndoAction::ToldByAction own;
            WritePatchesToDeviceUndoAction::tellHowItEnded(QV::getInstance().writePatchBatch({record}), 0);
        });
    return true;
}
