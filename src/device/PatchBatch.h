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

/** How a batch of patch writes ended: how many of how many the pedal confirmed, and
    what stopped it. Sent to the listeners by QuorvelDeviceDelegate::patchBatchFinished. */
struct PatchBatchResult
{
    int written = 0;
    int total = 0;
    /** Empty when every write was confirmed. */
    juce::String error;
    /** The patch numbers the batch never sent (a file it could not use, or the records
        after the step it stopped at); error names them. */
    std::vector<int> notSent;
    /** The patch numbers the pedal confirmed but, read back at the end of the batch, held
        something else; error names them. */
    std::vector<int> notHeld;

    bool ok() const { return error.isEmpty() && written == total; }
};

/** ".kptc" files handed to a write thread: file i goes to the patch index targets[i]. */
struct PatchBatchWithNumbers
{
    QV* device = nullptr;
    std::vector<juce::String> files;
    std::vector<int> targets;
};
