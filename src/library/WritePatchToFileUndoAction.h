// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/PatchRecord.h"

#include <juce_data_structures/juce_data_structures.h>

/** Swaps the content of a pool patch file with the patch held here. */
class WritePatchToFileUndoAction : public juce::UndoableAction
{
public:
    WritePatchToFileUndoAction(juce::File file, PatchRecord patch);

    bool perform() override;
    bool undo() override;

private:
    bool swap();

    juce::File file;
    PatchRecord patch;
};
