// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/ReplaceAllDevicePatchesUndoAction.h"

#include "device/QV.h"
#include "library/ApplicationUndoManager.h"
#include "library/PatchWriteQueue.h"
#include "library/WritePatchesToDeviceUndoAction.h"

// Writes a whole patch order to the pedal and can write the former one back. perform saves the
// device's present list and posts the new one; undo posts the saved list. Both return before the
// pedal has answered, so their true says nothing of the outcome, which reaches onFinished from the
// worker.
ReplaceAllDevicePatchesUndoAction::ReplaceAllDevicePatchesUndoAction(std::vector<PatchRecord> patches,
                                                                     Finished finished)
    : newPatches(std::move(patches)), onFinished(std::move(finished))
{
}

bool ReplaceAllDevicePatchesUndoAction::perform()
{
    auto& device = QV::getInstance();
    if (!session.mayWrite())
        return true;
    {
        // The list is copied whole under its lock and before the job is posted, so undo gets the
        // order from before this move.
        std::lock_guard<std::mutex> guard(device.patchLock);
        savedPatches = device.patches;
    }
    post(newPatches);
    return true;
}

bool ReplaceAllDevicePatchesUndoAction::undo()
{
    // Another connection: these patches are not this pedal's to write.
    if (!session.mayWrite())
        return true;
    // The order before the move; a move put back whole leaves nothing to write.
    post(savedPatches);
    return true;
}

void ReplaceAllDevicePatchesUndoAction::post(std::vector<PatchRecord> order)
{
    // The job holds copies of the order and the callback and not this action, which the undo
    // history may delete before the job runs.
    PatchWriteQueue::getInstance().post(
        [order = std::move(order), finished = onFinished]
        {
            WritePatchesToDeviceUndoAction::ToldByAction own;
            const auto result = QV::getInstance().movePatches(order);
            if (finished)
                finished(result);
            WritePatchesToDeviceUndoAction::tellHowItEnded(result, 0);
        });
}
