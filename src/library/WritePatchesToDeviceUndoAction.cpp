// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/WritePatchesToDeviceUndoAction.h"

#include "app/CountedText.h"
#include "device/PatchNumbers.h"
#include "device/QV.h"
#include "library/LibraryNotice.h"
#include "library/PatchWriteQueue.h"

#include <algorithm>

namespace
{
// Runs batches of patch writes as undoable steps and turns the result of each into one text for
// the user. perform notes the records of the target slots and posts a job that loads the files;
// undo posts a job that writes the noted records back. Both jobs raise this per-thread flag
// through ToldByAction for as long as they run, then pass the result to tellHowItEnded. That shows
// what describeBatch builds from the helpers below, or nothing when the text is empty.
thread_local bool runningOwnBatch = false;

/** How the pedal shows patch `number` ("patch 1-3"); by its place in the list where the
    pedal's own numbering shows another patch under the same text. */
juce::String slotNumberText(int number)
{
    auto& device = QV::getInstance();
    const PatchNumbering numbering = device.getPatchNumbering();
    const std::string shown = getPatchNumberText(numbering, number);
    // A number past the pedal's last group shows as one of the first group's when the
    // pedal shows no group digit: that text would send the user to another patch.
    bool unique = true;
    // Compares the text with that of every other number and stops at the first clash. The bound is
    // at least number + 1, so the lower numbers are compared even when number lies past
    // patchCount.
    for (int other = 0; other < std::max<int>(device.patchCount, number + 1) && unique; ++other)
        unique = other == number || getPatchNumberText(numbering, other) != shown;
    // Numbers count from 0 inside the program, so the fallback adds 1: number 0 reads "patch
    // number 1".
    return unique ? TRANS("patch %1").replace("%1", juce::String(shown))
                  : TRANS("patch number %1").replace("%1", juce::String(number + 1));
}

/** The slot and the name of the patch the list shows in it, as the user finds it. */
juce::String slotText(int number)
{
    auto text = slotNumberText(number);
    auto& device = QV::getInstance();
    // patchLock is a plain std::mutex and is taken here, so no caller up to describeBatch may
    // already hold it. The number text is made beforehand, which keeps the lock to the search
    // alone.
    std::lock_guard<std::mutex> guard(device.patchLock);
    for (const PatchRecord& patch : device.patches)
        if (patch.number == number && !patch.name.empty())
            return text + " (\"" + juce::String::fromUTF8(patch.name.c_str()) + "\")";
    // Reached when no record has this number or its name is empty: the number alone must then do.
    return text;
}

juce::String slotsText(const std::vector<int>& numbers)
{
    juce::StringArray slots;
    for (int number : numbers)
        slots.add(slotText(number));
    return slots.joinIntoString(", ");
}

/** What stopped the batch, in the user's terms. */
juce::String describeStop(const PatchBatchResult& result)
{
    using Step = PatchBatchResult::Step;
    using Kind = PedalOutcome::Kind;
    const auto& outcome = result.stopped;
    const auto status = juce::String::fromUTF8(outcome.pedalStatus.c_str());
    const auto slot = slotText(result.stoppedAt);
    switch (result.stoppedStep)
    {
    // The empty text is dropped again in describeCauses, so a batch that ran to its end adds no
    // cause here.
    case Step::none:
        return {};
    case Step::mute:
        if (outcome.kind == Kind::pedalGone)
            return TRANS("the pedal was disconnected before the first patch was written");
        if (outcome.kind == Kind::refused)
            return TRANS("the pedal refused to turn its sound off for the writes (%1): nothing was written")
                .replace("%1", status);
        return TRANS("the pedal did not confirm that its sound is off for the writes: nothing was written");
    // The same order of tests as for the mute: gone, then refused, and whatever is left counts as
    // not confirmed. Only a refusal quotes the pedal's status text.
    case Step::write:
        if (outcome.kind == Kind::pedalGone)
            return TRANS("the pedal was disconnected while %1 was written").replace("%1", slot);
        if (outcome.kind == Kind::refused)
            return TRANS("the pedal refused %1: %2").replace("%1", slot).replace("%2", status);
        return TRANS("the pedal did not confirm %1").replace("%1", slot);
    // Losing the pedal here reads the same as losing it during the write. Any other outcome tells
    // the user how to avoid saving the old sound over the new patch.
    case Step::editBuffer:
        if (outcome.kind == Kind::pedalGone)
            return TRANS("the pedal was disconnected while %1 was written").replace("%1", slot);
        return TRANS(
                   "the pedal still plays what %1 held before it was written: select that patch on the pedal "
                   "before saving")
            .replace("%1", slot);
    case Step::readBack:
        return TRANS("the pedal was disconnected while the patches it confirmed were read back, at %1")
            .replace("%1", slot);
    }
    return {};
}

/** What became of the pedal's sound when its unmute at the end failed. */
juce::String describeUnmute(const PatchBatchResult& result)
{
    using Kind = PedalOutcome::Kind;
    // A pedal gone in the batch cannot be asked: the cause told already says so.
    if (result.unmute.ok() || result.stopped.kind == Kind::pedalGone)
        return {};
    // Gone and refused have their own texts; every other kind that is not ok falls through to the
    // unconfirmed one at the end.
    if (result.unmute.kind == Kind::pedalGone)
        return TRANS("the pedal was disconnected after the patches were written, before its sound was turned "
                     "back on");
    if (result.unmute.kind == Kind::refused)
        return TRANS("the pedal refused to turn its sound back on after the patches were written (%1): if it "
                     "stays silent, turn it off and on")
            .replace("%1", juce::String::fromUTF8(result.unmute.pedalStatus.c_str()));
    return TRANS("the pedal did not confirm that its sound is back on after the patches were written: if it "
                 "stays silent, turn it off and on");
}

/** Every cause of a batch that did not end whole, in the order the user needs them. */
juce::String describeCauses(const PatchBatchResult& result)
{
    juce::StringArray causes;
    causes.add(describeStop(result));
    causes.add(describeUnmute(result));
    const int notHeld = static_cast<int>(result.notHeld.size());
    // Counted only when no step stopped the batch, since otherwise the stop explains the rest, and
    // not for a move. What is neither written nor in notHeld was not sent: with total 10, written
    // 7 and one in notHeld, the text says 2 of 10.
    if (result.stoppedStep == PatchBatchResult::Step::none && !result.notSent.empty() && !result.move)
        causes.add(TRANS("%1 of %2 patches were not sent (unreadable, or not for this pedal)")
                       .replace("%1", juce::String(result.total - result.written - notHeld))
                       .replace("%2", juce::String(result.total)));
    // A negative readBackFrom means there is nothing to tell; 0 is a real slot, so the test must
    // include it. editsReplacedAt below works the same way.
    if (result.readBackFrom >= 0)
        causes.add(TRANS("the slots from %1 on could not be read back")
                       .replace("%1", slotText(result.readBackFrom)));
    if (!result.notHeld.empty())
        causes.add(TRANS("Read back afterwards, these do not hold what the pedal confirmed: %1")
                       .replace("%1", slotsText(result.notHeld)));
    if (!result.notSent.empty())
        causes.add(TRANS("Not sent: %1").replace("%1", slotsText(result.notSent)));
    if (result.editsReplacedAt >= 0)
        causes.add(TRANS("the unsaved edits of %1 in the editor were replaced by the patch written")
                       .replace("%1", slotText(result.editsReplacedAt)));
    // describeStop and describeUnmute may have added empty texts, which would leave stray full
    // stops in the joined sentence.
    causes.removeEmptyStrings();
    return causes.joinIntoString(". ");
}

} // namespace

WritePatchesToDeviceUndoAction::ToldByAction::ToldByAction()
{
    runningOwnBatch = true;
}

// Sets the flag to false and does not restore an earlier value, so two of these must not overlap
// on one thread: the inner one would end the mark of the outer. As a destructor it also runs when
// the batch throws.
WritePatchesToDeviceUndoAction::ToldByAction::~ToldByAction()
{
    runningOwnBatch = false;
}

void WritePatchesToDeviceUndoAction::tellHowItEnded(const PatchBatchResult& result, int missing)
{
    const auto text = describeBatch(result, missing);
    if (text.isNotEmpty())
        showLibraryNotice(text);
}

// A negative slot is raised to 0, so perform can convert firstSlot to size_t without it wrapping
// to a huge index.
WritePatchesToDeviceUndoAction::WritePatchesToDeviceUndoAction(std::vector<juce::String> patchFiles, int slot,
                                                               Finished finished, int missingFiles)
    : files(std::move(patchFiles)), firstSlot(std::max(0, slot)), onFinished(std::move(finished)),
      missing(missingFiles)
{
}

juce::String WritePatchesToDeviceUndoAction::describeBatch(const PatchBatchResult& result, int missingFiles)
{
    juce::String text;
    // Replaced edits are worth telling even when the batch itself is ok, because the user lost
    // unsaved work.
    const bool toldWhole = result.ok() && result.editsReplacedAt < 0;
    if (!toldWhole)
    {
        // A move has no count of patches. It reads as done when no slot was put back or failed to
        // be; a cause such as a failed unmute still follows in brackets.
        if (!result.move)
            text = partText(result.written, result.total, TRANS("%1 of 1 patch was written to the pedal."),
                            TRANS("%1 of %2 patches was written to the pedal."),
                            TRANS("%1 of %2 patches were written to the pedal."));
        else if (result.putBack.empty() && result.notPutBack.empty())
            text = TRANS("The patches were moved on the pedal.");
        else
            text = TRANS("The patches could not be moved on the pedal.");
        const auto causes = describeCauses(result);
        if (causes.isNotEmpty())
            text << " (" << causes << ")";
        // Said only when the restore was complete; one slot in notPutBack is enough to replace
        // this sentence with the list below.
        if (!result.putBack.empty() && result.notPutBack.empty())
            text << " " << TRANS("Every slot the move had changed holds its own patch again.");
        if (!result.notPutBack.empty())
        {
            juce::StringArray slots;
            // When known is set, the text states which patch the slot holds; otherwise it can only
            // name the two it may hold.
            for (const auto& slot : result.notPutBack)
                slots.add((slot.known ? TRANS("%1 holds \"%2\" in place of \"%3\"")
                                      : TRANS("%1 holds \"%2\" or \"%3\""))
                              .replace("%1", slotNumberText(slot.number))
                              .replace("%2", juce::String::fromUTF8(slot.holds.c_str()))
                              .replace("%3", juce::String::fromUTF8(slot.held.c_str())));
            // The pedal may have gone during the batch or only at the unmute. Either way the user
            // cannot look at the slots now, so the sentence speaks of the next connection.
            const bool gone = result.stopped.kind == PedalOutcome::Kind::pedalGone ||
                              result.unmute.kind == PedalOutcome::Kind::pedalGone;
            text << " "
                 << (gone ? TRANS("Once the pedal is connected again, these slots do not hold their own "
                                  "patch: %1.")
                          : TRANS("These slots do not hold their own patch: %1."))
                        .replace("%1", slots.joinIntoString("; "));
        }
    }
    // Missing files are told even after a batch that went whole, in which case text is still empty
    // and needs no line break.
    if (missingFiles > 0)
    {
        if (text.isNotEmpty())
            text << "\n";
        text << countedText(missingFiles, TRANS("%1 patch file was missing and not written."),
                            TRANS("%1 patch files were missing and not written."));
    }
    return text;
}

// The flag is thread_local, so the answer concerns the calling thread only: a listener must ask on
// the thread that runs the batch, before handing its work to another.
bool WritePatchesToDeviceUndoAction::isBatchToldByAction()
{
    return runningOwnBatch;
}

bool WritePatchesToDeviceUndoAction::perform()
{
    auto& device = QV::getInstance();
    // Nothing is posted when the session no longer allows writing. The result is still true, since
    // false would report the step to the undo manager as failed.
    if (!session.mayWrite())
        return true;
    std::vector<juce::String> paths;
    std::vector<int> slots;
    {
        // Held while the list is read, so that the size check and the copy of each record see the
        // same list.
        std::lock_guard<std::mutex> guard(device.patchLock);
        for (size_t i = 0; i < files.size(); ++i)
        {
            // Files that would land past the last slot are left out. With firstSlot 98, five files
            // and 100 patches, the first two go to slots 98 and 99, and the third gives 100 and
            // ends the loop.
            const size_t slot = static_cast<size_t>(firstSlot) + i;
            if (slot >= device.patches.size())
                break;
            backups.push_back(device.patches[slot]);
            paths.push_back(files[i]);
            slots.push_back(static_cast<int>(slot));
        }
    }
    // Copied into locals so that the job captures values and not this: it may run after the undo
    // history has deleted the action.
    auto finished = onFinished;
    const int missingFiles = missing;
    PatchWriteQueue::getInstance().post(
        [paths, slots, finished, missingFiles]
        {
            // Must come before the load, so that the flag is already up when results are announced
            // on this thread during the batch.
            ToldByAction own;
            const auto result = QV::getInstance().loadPatchFilesIntoSlots(paths, slots);
            if (finished)
                finished(result);
            tellHowItEnded(result, missingFiles);
        });
    // Means only that the job was posted; how the writes went is known later, on the worker.
    return true;
}

bool WritePatchesToDeviceUndoAction::undo()
{
    if (!session.mayWrite())
        return true;
    // A copy for the same reason as in perform: the job must not depend on the action still
    // existing.
    auto records = backups;
    PatchWriteQueue::getInstance().post(
        [records]
        {
            ToldByAction own;
            const auto result = QV::getInstance().writePatchBatch(records);
            // Undo writes records held in memory, so there are no files that could be missing.
            tellHowItEnded(result, 0);
        });
    return true;
}
