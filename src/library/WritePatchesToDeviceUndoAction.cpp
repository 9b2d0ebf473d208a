// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/WritePatchesToDeviceUndoAction.h"

#include "device/QV.h"

#include "library/ApplicationUndoManager.h"
#include "library/PatchWriteQueue.h"
#include <algorithm>

WritePatchesToDeviceUndoAction::WritePatchesToDeviceUndoAction(std::vector<juce::String> patchFiles, int slot,
                                                               Finished finished)
    : files(std::move(patchFiles)), firstSlot(std::max(0, slot)), onFinished(std::move(finished))
{
}

bool WritePatchesToDeviceUndoAction::perform()
{
    auto& device = QV::getInstance();
    session = getDeviceSession();
    std::vector<juce::String> paths;
    std::vector<int> slots;
    {
        std::lock_guard<std::mutex> guard(device.patchLock);
        for (size_t i = 0; i < files.size(); ++i)
        {
            const size_t slot = static_cast<size_t>(firstSlot) + i;
            if (slot >= device.patches.size())
                break;
            backups.push_back(device.patches[slot]);
            paths.push_back(files[i]);
            slots.push_back(static_cast<int>(slot));
        }
    }
    auto finished = onFinished;
    PatchWriteQueue::getInstance().post(
        [paths, slots, finished]
        {
            QV::getInstance().loadPatchFilesIntoSlots(paths, slots);
            if (finished)
                finished();
        });
    return true;
}

bool WritePatchesToDeviceUndoAction::undo()
{
    if (session != getDeviceSession() || QV::getInstance().getState() != DeviceState::Connected)
        return true;
    auto records = backups;
    PatchWriteQueue::getInstance().post([records] { QV::getInstance().writePatchBatch(records); });
    return true;
}
