// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/WritePatchesToDeviceUndoAction.h"

#include "app/CountedText.h"
#include "device/QV.h"
#include "library/LibraryNotice.h"
#include "library/PatchWriteQueue.h"

#include <algorithm>

namespace
{
thread_local bool runningOwnBatch = false;

/** Marks the batch run on this thread as one this action tells. */
struct OwnBatch
{
    OwnBatch() { runningOwnBatch = true; }
    ~OwnBatch() { runningOwnBatch = false; }
};

void tellHowItEnded(const PatchBatchResult& result, int missing)
{
    const auto text = WritePatchesToDeviceUndoAction::describeBatch(result, missing);
    if (text.isNotEmpty())
        showLibraryNotice(text);
}
} // namespace

WritePatchesToDeviceUndoAction::WritePatchesToDeviceUndoAction(std::vector<juce::String> patchFiles, int slot,
                                                               Finished finished, int missingFiles)
    : files(std::move(patchFiles)), firstSlot(std::max(0, slot)), onFinished(std::move(finished)),
      missing(missingFiles)
{
}

juce::String WritePatchesToDeviceUndoAction::describeBatch(const PatchBatchResult& result, int missingFiles)
{
    juce::String text;
    if (!result.ok())
    {
        text = partText(result.written, result.total, TRANS("%1 of 1 patch was written to the pedal."),
                        TRANS("%1 of %2 patches was written to the pedal."),
                        TRANS("%1 of %2 patches were written to the pedal."));
        if (result.error.isNotEmpty())
            text << " (" << result.error << ")";
    }
    if (missingFiles > 0)
    {
        if (text.isNotEmpty())
            text << "\n";
        text << countedText(missingFiles, TRANS("%1 patch file was missing and not written."),
                            TRANS("%1 patch files were missing and not written."));
    }
    return text;
}

bool WritePatchesToDeviceUndoAction::isBatchToldByAction()
{
    return runningOwnBatch;
}

bool WritePatchesToDeviceUndoAction::perform()
{
    auto& device = QV::getInstance();
    if (!session.mayWrite())
        return true;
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
    const int missingFiles = missing;
    PatchWriteQueue::getInstance().post(
        [paths, slots, finished, missingFiles]
        {
            OwnBatch own;
            const auto result = QV::getInstance().loadPatchFilesIntoSlots(paths, slots);
            if (finished)
                finished(result);
            tellHowItEnded(result, missingFiles);
        });
    return true;
}

bool WritePatchesToDeviceUndoAction::undo()
{
    if (!session.mayWrite())
        return true;
    auto records = backups;
    PatchWriteQueue::getInstance().post(
        [records]
        {
            OwnBatch own;
            const auto result = QV::getInstance().writePatchBatch(records);
            tellHowItEnded(result, 0);
        });
    return true;
}
