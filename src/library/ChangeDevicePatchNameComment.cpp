// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/ChangeDevicePatchNameComment.h"

#include "device/QV.h"
#include "devicelink/DebugLog.h"
#include "library/ApplicationUndoManager.h"

ChangeDevicePatchNameComment::ChangeDevicePatchNameComment(int index, juce::String newName,
                                                           juce::String newComment, bool onlyName,
                                                           ResultHandler resultHandler)
    : patchIndex(index), name(std::move(newName)), comment(std::move(newComment)), nameOnly(onlyName),
      onResult(std::move(resultHandler))
{
}

bool ChangeDevicePatchNameComment::perform()
{
    return session.mayWrite() ? swap() : true;
}

bool ChangeDevicePatchNameComment::undo()
{
    return session.mayWrite() ? swap() : true;
}

bool ChangeDevicePatchNameComment::swap()
{
    auto& device = QV::getInstance();
    if (device.getState() != DeviceState::Connected)
        return true;
    PatchRecord patch, before;
    {
        std::lock_guard<std::mutex> guard(device.patchLock);
        if (patchIndex < 0 || static_cast<size_t>(patchIndex) >= device.patches.size())
            return true;
        auto& stored = device.patches[static_cast<size_t>(patchIndex)];
        before = stored;
        const auto oldName = juce::String::fromUTF8(stored.name.c_str());
        const auto oldComment = juce::String::fromUTF8(stored.comment.c_str());
        stored.name = name.toStdString();
        stored.comment = comment.toStdString();
        name = oldName;
        comment = oldComment;
        patch = stored;
    }
    // Behind the stores and selections asked for before (a "Save Changes" answered just
    // now), so the pedal takes the changes in the order they were made; the window does
    // not wait for it. What the pedal did not take leaves the list as the pedal holds it.
    device.runInOrder(
        [patch, before, onlyName = nameOnly, handler = onResult]() mutable
        {
            auto& qv = QV::getInstance();
            PatchRenameOutcome outcome;
            outcome.number = patch.number;
            if (onlyName)
                outcome.write = qv.sendPatchName(patch, before.name);
            else if (qv.editMode)
            {
                // With the editor open the comment goes with the edit buffer's import.
                try
                {
                    qv.WritePatch(&patch, false, true, 0);
                }
                catch (const std::exception& e)
                {
                    debugLog("ChangeDevicePatchNameComment: %s", e.what());
                }
                return;
            }
            else
                outcome = qv.writeRenamedPatch(patch, before);
            if (handler)
                handler(outcome);
        });
    return true;
}
