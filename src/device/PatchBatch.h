// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/PatchRecord.h"

#include <juce_core/juce_core.h>

#include <vector>

class QV;

/** Patches handed to a write thread, to be written as they are. */
struct PatchBatch
{
    QV* device = nullptr;
    std::vector<PatchRecord> patches;
};

/** ".kptc" files handed to a write thread: file i goes to the patch index targets[i]. */
struct PatchBatchWithNumbers
{
    QV* device = nullptr;
    std::vector<juce::String> files;
    std::vector<int> targets;
};
