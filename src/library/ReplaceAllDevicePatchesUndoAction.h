// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/PatchRecord.h"

#include "library/ApplicationUndoManager.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <vector>

/** Replaces the whole patch list of the pedal (a reorder); undo puts the old list back. */
class ReplaceAllDevicePatchesUndoAction : public juce::UndoableAction
{
public:
    explicit ReplaceAllDevicePatchesUndoAction(std::vector<PatchRecord> newPatches);

    bool perform() override;
    bool undo() override;

private:
    std::vector<PatchRecord> newPatches;
    std::vector<PatchRecord> savedPatches;
    DeviceStepSession session;
};
