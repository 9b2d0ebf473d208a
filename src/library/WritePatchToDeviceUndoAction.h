// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/PatchRecord.h"

#include "library/ApplicationUndoManager.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>

/** Writes one patch file into one pedal slot; undo writes the slot's old patch back. Both run
    as awaited batches on the patch-write worker, each told once when the pedal did not take it. */
class WritePatchToDeviceUndoAction : public juce::UndoableAction
{
public:
    WritePatchToDeviceUndoAction(juce::File file, int slot);

    bool perform() override;
    bool undo() override;

private:
    juce::File file;
    int slot;
    PatchRecord backup;
    bool backedUp = false;
    DeviceStepSession session;
};
