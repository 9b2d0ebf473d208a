// SPDX-License-Identifier: GPL-3.0-or-later
// Counts told to the user read right for one as for more, here in the summary of a batch
// of patch writes (the clipboard's recovered files: ClipboardTest).
#include "library/WritePatchesToDeviceUndoAction.h"

#include <gtest/gtest.h>

TEST(CountWording, BatchSummaryReadsRightForOne)
{
    struct Case
    {
        int written, total, missing;
        const char* told;
    };
    const Case cases[] = {
        {1, 3, 0,
         "1 of 3 patches was written to the pedal. (the pedal was disconnected before the first patch was "
         "written)"},
        {2, 3, 0,
         "2 of 3 patches were written to the pedal. (the pedal was disconnected before the first patch was "
         "written)"},
        {0, 1, 0,
         "0 of 1 patch was written to the pedal. (the pedal was disconnected before the first patch was "
         "written)"},
        {2, 2, 1, "1 patch file was missing and not written."},
        {2, 2, 3, "3 patch files were missing and not written."},
    };
    for (const auto& c : cases)
    {
        PatchBatchResult result;
        result.written = c.written;
        result.total = c.total;
        if (c.written < c.total)
        {
            result.stoppedStep = PatchBatchResult::Step::mute;
            result.stopped = PedalOutcome::of(PedalOutcome::Kind::pedalGone);
        }
        EXPECT_EQ(WritePatchesToDeviceUndoAction::describeBatch(result, c.missing), juce::String(c.told));
    }
}
