// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/PatchBatch.h"
#include "device/PatchRecord.h"

#include "library/ApplicationUndoManager.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <vector>

/** Rearranges the pedal's patch list (a move of rows); undo puts the old order back. Both
    run as one awaited batch on the patch-write worker, which puts back what a move that
    stopped part-way had overwritten; its end is told once in the program's dialog and
    handed to onFinished (on the worker thread). */
class ReplaceAllDevicePatchesUndoAction : public juce::UndoableAction
{
public:
    using Finished = std::function<void(const PatchBatchResult&)>;

    explicit ReplaceAllDevicePatchesUndoAction(std::vector<PatchRecord> newPatches, Finished onFinished = {});

    bool perform() override;
    bool undo() override;

private:
    void post(std::vector<PatchRecord> order);

    std::vector<PatchRecord> newPatches;
    std::vector<PatchRecord> savedPatches;
    Finished onFinished;
    DeviceStepSession session;
};
