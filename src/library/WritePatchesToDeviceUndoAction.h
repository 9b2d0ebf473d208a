// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/PatchBatch.h"
#include "device/PatchRecord.h"
#include "library/ApplicationUndoManager.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <vector>

/** Loads patch files into consecutive pedal slots; undo writes the slots' old patches
    back. Both run on the one patch-write worker, so an undo follows its perform.

    A batch the pedal did not take whole is told to the user at its end, once, with how
    many of how many were written (and how many files the caller found missing). */
class WritePatchesToDeviceUndoAction : public juce::UndoableAction
{
public:
    /** Told on the worker thread when a batch has ended, whatever its result. */
    using Finished = std::function<void(const PatchBatchResult&)>;

    WritePatchesToDeviceUndoAction(std::vector<juce::String> files, int firstSlot, Finished onFinished = {},
                                   int missingFiles = 0);

    bool perform() override;
    bool undo() override;

    /** The text that tells the user how a batch ended; empty when there is nothing to tell. */
    static juce::String describeBatch(const PatchBatchResult& result, int missingFiles);
    /** True on a thread that is running a batch of this action: its end is told by the
        action, so a listener of the device's batch results does not tell it again. */
    static bool isBatchToldByAction();
    /** Shows describeBatch in the program's dialog when there is anything to tell. */
    static void tellHowItEnded(const PatchBatchResult& result, int missingFiles);

    /** While it lives, marks the batch run on this thread as one an action tells. */
    struct ToldByAction
    {
        ToldByAction();
        ~ToldByAction();
    };

private:
    std::vector<juce::String> files;
    std::vector<PatchRecord> backups;
    int firstSlot;
    Finished onFinished;
    int missing;
    DeviceStepSession session;
};
