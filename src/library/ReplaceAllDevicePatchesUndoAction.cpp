// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/ReplaceAllDevicePatchesUndoAction.h"

#include "device/QV.h"
#include "library/ApplicationUndoManager.h"

ReplaceAllDevicePatchesUndoAction::ReplaceAllDevicePatchesUndoAction(std::vector<PatchRecord> patches)
    : newPatches(std::move(patches))
{
}

bool ReplaceAllDevicePatchesUndoAction::perform()
{
    auto& device = QV::getInstance();
    if (!session.mayWrite())
        return true;
    {
        std::lock_guard<std::mutex> guard(device.patchLock);
        savedPatches = device.patches;
        device.patches = newPatches;
        for (size_t i = 0; i < savedPatches.size() && i < newPatches.size(); ++i)
            savedPatches[i].number = newPatches[i].number;
    }
    device.WritePatch(nullptr, false, true, 0);
    return true;
}

bool ReplaceAllDevicePatchesUndoAction::undo()
{
    auto& device = QV::getInstance();
    // Another connection: these patches are not this pedal's to write.
    if (!session.mayWrite())
        return true;
    {
        std::lock_guard<std::mutex> guard(device.patchLock);
        device.patches = savedPatches;
    }
    device.WritePatch(nullptr, false, true, 0);
    return true;
}
