// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/PatchRecord.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <functional>
#include <vector>

/** Loads patch files into consecutive pedal slots; undo writes the slots' old patches
    back. Both run on the one patch-write worker, so an undo follows its perform. */
class WritePatchesToDeviceUndoAction : public juce::UndoableAction
{
public:
    /** Told on the worker thread when a batch has ended, whatever its result. */
    using Finished = std::function<void()>;

    WritePatchesToDeviceUndoAction(std::vector<juce::String> files, int firstSlot, Finished onFinished = {});

    bool perform() override;
    bool undo() override;

private:
    std::vector<juce::String> files;
    std::vector<PatchRecord> backups;
    int firstSlot;
    Finished onFinished;
    uint64_t session = 0;
};
