// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/PatchRecord.h"
#include "devicelink/PedalOutcome.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

class QV;

/** Patches handed to a write thread, to be written as they are. */
struct PatchBatch
{
    QV* device = nullptr;
    std::vector<PatchRecord> patches;
};

/** How a batch of patch writes ended, as kinds the page words: how many of how many the
    pedal confirmed and kept, the step that stopped it and how, the unmute at its end, and
    which slots were never sent, not kept, not read back or, for a move, not put back.
    Sent to the listeners by QuorvelDeviceDelegate::patchBatchFinished. */
struct PatchBatchResult
{
    /** The step that stopped the batch. */
    enum class Step
    {
        none,       ///< nothing stopped it
        mute,       ///< muting the pedal before the first write
        write,      ///< the write of stoppedAt
        editBuffer, ///< bringing the edit buffer in line after the write of stoppedAt
        readBack    ///< reading back the slot of stoppedAt
    };

    /** A slot of a move that holds, or may hold, another patch than before the move. */
    struct SlotHolding
    {
        int number = -1;
        std::string holds;  ///< the name of the patch it holds, or may hold
        std::string held;   ///< the name of the patch it held before the move
        bool known = false; ///< false: it holds one of the two, which is not known
    };

    int written = 0;
    int total = 0;
    Step stoppedStep = Step::none;
    /** How the stopping step ended; done while stoppedStep is none. */
    PedalOutcome stopped;
    /** The patch number of the stopping step, -1 for the mute. */
    int stoppedAt = -1;
    /** The unmute at the batch's end, asked for on every path. */
    PedalOutcome unmute;
    /** The patch numbers the batch never sent (a file it could not use, or the records
        after the step it stopped at). */
    std::vector<int> notSent;
    /** The patch numbers the pedal confirmed but, read back at the end of the batch, held
        other bytes than were written. */
    std::vector<int> notHeld;
    /** The first patch number whose slot, with those after it, could not be read back
        (the pedal refused or did not answer a read); -1 when every read ran. */
    int readBackFrom = -1;
    /** The patch the editor is on, whose unsaved edits a write into its slot replaced;
        -1 when none. */
    int editsReplacedAt = -1;
    /** A move: the batch moved patches between slots, so a stop is put right. */
    bool move = false;
    /** A move stopped part-way: the slots it put back as they were. */
    std::vector<int> putBack;
    /** A move stopped part-way: the slots not as they were before it, with what they hold. */
    std::vector<SlotHolding> notPutBack;

    bool ok() const
    {
        return stoppedStep == Step::none && unmute.ok() && written == total && readBackFrom < 0 &&
               notPutBack.empty() && notHeld.empty();
    }
};

/** ".kptc" files handed to a write thread: file i goes to the patch index targets[i]. */
struct PatchBatchWithNumbers
{
    QV* device = nullptr;
    std::vector<juce::String> files;
    std::vector<int> targets;
};
