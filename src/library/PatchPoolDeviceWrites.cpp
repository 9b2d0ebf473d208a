// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/PatchPoolDeviceWrites.h"

#include "app/QVDialogComponent.h"
#include "library/ApplicationUndoManager.h"
#include "library/PatchPoolFiles.h"
#include "library/WritePatchesToDeviceUndoAction.h"

// Sends pool files to the pedal through one undoable action and looks after the notice shown
// meanwhile. filesOf turns tree nodes into paths, and write hands them to the undo manager with a
// callback that closes the notice. That callback may outlive this object, so it reaches it only
// through the shared cell self, which is nulled here before the notice is closed.
PatchPoolDeviceWrites::~PatchPoolDeviceWrites()
{
    *self = nullptr;
    closeNotice();
}

std::vector<juce::String> PatchPoolDeviceWrites::filesOf(const std::vector<juce::ValueTree>& nodes,
                                                         const juce::File& folder, int& missing)
{
    std::vector<juce::String> files;
    missing = 0;
    for (const auto& node : nodes)
    {
        if (node.getNumChildren() > 0)
            continue;
        auto file = getPoolPatchFile(folder, node["filename"].toString());
        // The path is pushed even when the file is missing. With firstSlot 10 and the second of
        // three files gone, the third still goes to slot 12.
        if (file == juce::File() || !file.existsAsFile())
            ++missing;
        files.push_back(file.getFullPathName());
    }
    return files;
}

void PatchPoolDeviceWrites::write(std::vector<juce::String> files, int firstSlot, bool withNotice,
                                  int missing)
{
    WritePatchesToDeviceUndoAction::Finished finished;
    if (withNotice)
    {
        auto* shown = new QVDialogComponent(TRANS("Restoring backup..."), false);
        QVDialogComponent::launch(shown, TRANS("KEST Quorvel"), 124);
        notice = shown;
        // The batch's end closes the notice, whatever the pedal answered.
        std::weak_ptr<PatchPoolDeviceWrites*> owner = self;
        finished = [owner](const PatchBatchResult&)
        {
            // Closing touches components, so it is posted to the message thread, and the owner is
            // looked up only once it runs there.
            juce::MessageManager::callAsync(
                [owner]
                {
                    if (auto writes = owner.lock(); writes != nullptr && *writes != nullptr)
                        (*writes)->closeNotice();
                });
        };
    }
    getApplicationUndoManager()->perform(
        new WritePatchesToDeviceUndoAction(std::move(files), firstSlot, std::move(finished), missing));
}

void PatchPoolDeviceWrites::closeNotice()
{
    if (auto* shown = notice.getComponent())
    {
        // Cleared before the window is told to close, so isRestorePending is already false and a
        // repeated call does nothing.
        notice = nullptr;
        if (auto* window = shown->findParentComponentOfClass<juce::DialogWindow>())
            window->exitModalState(0);
    }
}
