// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/WritePatchToDeviceUndoAction.h"

#include "device/QV.h"

#include "library/ApplicationUndoManager.h"
#include <algorithm>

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
        if (static_cast<size_t>(slot) >= device.patches.size())
            return true;
        backup = device.patches[static_cast<size_t>(slot)];
        backedUp = true;
    }
    device.writePatchData(file.getFullPathName(), slot, true, 0);
    return true;
}

bool WritePatchToDeviceUndoAction::undo()
{
    auto& device = QV::getInstance();
    if (!backedUp || !session.mayWrite())
        return true;
    auto record = backup;
    device.WritePatch(&record, false, true, 0);
    return true;
}
