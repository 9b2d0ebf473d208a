// SPDX-License-Identifier: GPL-3.0-or-later
// Whole patches between the program and the pedal: writes, batch writes, the patch the
// pedal plays, the edit buffer, the patch being edited and the editor's edit mode.
#include "device/DeviceRequest.h"
#include "device/PatchBatch.h"
#include "device/PatchCommandIds.h"
#include "device/PatchData.h"
#include "device/PatchTransfer.h"
#include "device/QV.h"
#include "device/TransferWatch.h"
#include "devicelink/DebugLog.h"
#include "devicelink/NoAnswerError.h"
#include "devicelink/PedalGoneError.h"
#include "devicelink/PedalRefusedError.h"
#include "devicelink/ScopedCount.h"
#include "online/ServerConnection.h"

#include <algorithm>
#include <stdexcept>
#include <thread>

namespace
{
constexpr int writeTimeoutMs = 10000;
constexpr int paramInfoTimeoutMs = 30000;
constexpr int exitAsyncTimeoutMs = 10000;
/** How long a store of the editing patch waits for selections still under way. */
constexpr int storeSelectionWaitMs = 30000;

bool isEnglish()
{
    return ServerConnection::getInstance().isEnglish();
}

/** Throws text as a failure of the same kind as failure, so callers can still act on
    what happened after the text has been put in the user's terms. */
[[noreturn]] void throwAsSameKind(const std::exception& failure, bool gone, const std::string& text)
{
    if (gone)
        throw PedalGoneError(text);
    if (const auto* refused = dynamic_cast<const PedalRefusedError*>(&failure))
        throw PedalRefusedError(text, refused->getStatusText());
    if (dynamic_cast<const NoAnswerError*>(&failure) != nullptr)
        throw NoAnswerError(text);
    throw CommandFailure(text);
}
/** Whether a slot's bytes are the bytes written, over what a patch transfer carries (the
    transfer pads a shorter record with zeros). */
bool sameTransferBytes(const juce::MemoryBlock& a, const juce::MemoryBlock& b, size_t size)
{
    const auto byteAt = [](const juce::MemoryBlock& block, size_t i)
    { return i < block.getSize() ? static_cast<uint8_t>(block[i]) : uint8_t{0}; };
    for (size_t i = 0; i < size; ++i)
        if (byteAt(a, i) != byteAt(b, i))
            return false;
    return true;
}

bool sameBytes(const PatchRecord& a, const PatchRecord& b, size_t size)
{
    if (a.rawData == nullptr || b.rawData == nullptr)
        return a.rawData == b.rawData;
    return sameTransferBytes(*a.rawData, *b.rawData, size);
}
} // namespace

bool QV::WritePatch(PatchRecord* patch, bool nameOnly, bool fullWrite, int disableUI)
{
    debugLog("WritePatch: %s (%d) writing. disableUI == %d", patch != nullptr ? patch->name.c_str() : "<ALL>",
             patch != nullptr ? patch->number : 0, disableUI);

    if (nameOnly)
    {
        if (patch != nullptr)
            sendPatchName(*patch, patch->name);
        return true;
    }

    const uint64_t commandId = fullWrite ? PatchCommandId::patchWrite : PatchCommandId::patchWriteOnly;
    Command* command = commandManager.findCommand(commandId);
    if (command == nullptr)
        return false;

    const bool confirmedWrite = patch != nullptr && !fullWrite && !editMode;
    PatchRecord record;
    if (patch != nullptr)
    {
        if (!isPatchCompatible(patchCompatibility, *patch))
            return false;
        patch->updateData(isEnglish());
        patch->pendingWrite = true;
        record = *patch;
        // A write the pedal answers replaces the list entry only once it has said yes, so
        // a refused or unanswered write leaves the list as the pedal has it. The queued
        // forms send what the list holds, so it must hold the record first.
        if (!confirmedWrite)
        {
            std::lock_guard<std::mutex> guard(patchLock);
            if (record.number >= 0 && static_cast<size_t>(record.number) < patches.size())
                patches[static_cast<size_t>(record.number)] = record;
        }
        command->option = false;
    }
    else
    {
        std::lock_guard<std::mutex> guard(patchLock);
        for (size_t i = 0; i < patches.size(); ++i)
        {
            patches[i].pendingWrite = patches[i].number != static_cast<int32_t>(i);
            patches[i].number = static_cast<int32_t>(i);
        }
        command->option = true;
        command->counter = 0;
    }

    // The confirmed form (batches) writes the slot itself even with the editor open: an
    // import of the patch the pedal is on would reach its edit buffer only, and be lost
    // once the pedal moves on without auto save.
    if (editMode && (patch == nullptr || fullWrite))
    {
        // Each import sends one pending record: two queued imports must not collapse into
        // one, or every record but the first stays unsent though it was counted.
        auto import = makeRequest(PatchCommandId::patchImportClipboard, writeTimeoutMs);
        import.noCoalesce = true;
        enqueueRequest(import);
        return true;
    }

    auto request = makeRequest(commandId, writeTimeoutMs);
    request.resetParams = true;
    request.noCoalesce = true;
    if (fullWrite)
    {
        if (patch != nullptr)
            request.size = record.number;
        enqueueRequest(request);
    }
    else if (patch != nullptr)
    {
        patch->pendingWrite = false;
        record.pendingWrite = false;
        if (editMode)
        {
            // Put into the list before the write, since the editor is open: no import may
            // send it again.
            std::lock_guard<std::mutex> guard(patchLock);
            if (record.number >= 0 && static_cast<size_t>(record.number) < patches.size())
                patches[static_cast<size_t>(record.number)].pendingWrite = false;
        }
        const PatchNumbering numbering = getPatchNumbering();
        request.data = makePatchTransferBody(record.number, numbering.patchesPerGroup,
                                             numbering.patchesPerBank, patchDataSize, record.rawData.get());
        {
            // The pedal's own edits of the slot count from this write on.
            std::lock_guard<std::mutex> guard(patchLock);
            editedOnPedal.erase(record.number);
        }
        try
        {
            executeAndCheck(request);
        }
        catch (const std::exception& e)
        {
            // Batches act on the kind; the emulation change still tells this text.
            throwAsSameKind(e, isPedalGone(e), describePatchWriteFailure(record.number, e));
        }
        {
            std::lock_guard<std::mutex> guard(patchLock);
            if (record.number >= 0 && static_cast<size_t>(record.number) < patches.size())
                patches[static_cast<size_t>(record.number)] = record;
        }
        // The slot the editor is on now holds the record: a pedal that drops unsaved edits
        // (its selection with auto save off) plays it, so the record is what a revert
        // goes back to, not the patch the slot held before.
        if (record.number == editingPatchIndex.load())
            snapshotEditingPatch();
    }
    else
        enqueueRequest(request);
    return true;
}

PedalOutcome QV::sendPatchName(const PatchRecord& patch, const std::string& held)
{
    // An unplug ends the wait for a character at once and is told as such.
    TransferWatch watch(*this);
    for (size_t i = 0; i < 10; ++i)
    {
        const auto character = i < patch.name.size() ? static_cast<uint8_t>(patch.name[i]) : uint8_t{0x20};
        try
        {
            // Its answer is the pedal's echo of the character: a character it did not take
            // has none.
            executeAndWait(parameterValueRequest(getNameUnit(), static_cast<uint8_t>(i), character, true));
        }
        catch (const std::exception& e)
        {
            debugLog("sendPatchName: character %d: %s", static_cast<int>(i), e.what());
            const PedalOutcome outcome = outcomeOf(e);
            // The characters before this one are the pedal's; this one and the rest are
            // what it held, as far as is known. The buffer read then says what it has.
            std::string shown = patch.name.substr(0, std::min(i, patch.name.size()));
            if (held.size() > shown.size())
                shown += held.substr(shown.size());
            {
                std::lock_guard<std::mutex> guard(patchLock);
                if (PatchRecord* entry = findPatchLocked(patch.number))
                    entry->name = shown;
            }
            if (!arePedalPortsGone() && patch.number == editingPatchIndex.load())
            {
                try
                {
                    executeAndWait(makeRequest(PatchCommandId::fxEditPatchDump));
                }
                catch (const std::exception& readFailure)
                {
                    debugLog("sendPatchName: the edit buffer was not read: %s", readFailure.what());
                }
            }
            callAsync([](QuorvelDeviceDelegate*& listener) { listener->patchListChanged(); });
            return outcome;
        }
    }
    return PedalOutcome::done();
}

bool QV::writePatchToSlot(PatchRecord& patch)
{
    return WritePatch(&patch, false, false, 2);
}

void QV::bringEditBufferInLine(int number)
{
    // The pedal plays, and a save stores, its edit buffer, which a pedal may keep over a
    // write into the slot it is on: selected again, it plays the slot as written.
    if (number < 0 || number != editingPatchIndex.load())
        return;
    // A pedal with auto save on might store the old buffer over the selection.
    const bool held = holdAutoSave();
    const auto settle = [this, held]
    {
        selectionUnderWay = -1;
        if (held)
            restoreAutoSave();
    };
    try
    {
        selectOnPedal(number);
        executeAndWait(makeRequest(PatchCommandId::fxEditPatchDump));
    }
    catch (const std::exception&)
    {
        settle();
        throw;
    }
    settle();
    callAsync([](QuorvelDeviceDelegate*& listener) { listener->editingPatchChanged(); });
}

bool QV::writePatchData(const juce::String& path, int index, bool fullWrite, int disableUI, PatchRecord* sent)
{
    PatchRecord record;
    if (!readPatchFile(path, record, isEnglish()))
        return false; // unreadable files are skipped
    {
        std::lock_guard<std::mutex> guard(patchLock);
        if (index < 0 || static_cast<size_t>(index) >= patches.size())
            return false;
        record.number = patches[static_cast<size_t>(index)].number;
    }
    if (!WritePatch(&record, false, fullWrite, disableUI))
        return false;
    if (sent != nullptr)
        *sent = record;
    std::lock_guard<std::mutex> guard(patchLock);
    if (static_cast<size_t>(index) < patches.size())
        patches[static_cast<size_t>(index)] = record;
    return true;
}

std::string QV::describePatchWriteFailure(int number, const std::exception& failure)
{
    const std::string slot = describePatchSlot(number);
    if (isPedalGone(failure))
        return "the pedal was disconnected while " + slot + " was written";
    if (const auto* refused = dynamic_cast<const PedalRefusedError*>(&failure))
        return "the pedal refused " + slot + ": " + refused->getStatusText();
    return "the pedal did not confirm " + slot;
}

std::string QV::describePatchSlot(int number)
{
    const PatchNumbering numbering = getPatchNumbering();
    const std::string shown = ::getPatchNumberText(numbering, number);
    // A number past the pedal's last group shows as one of the first group's when the
    // pedal shows no group digit: that text would send the user to another patch.
    bool unique = true;
    for (int other = 0; other < std::max<int>(patchCount, number + 1) && unique; ++other)
        unique = other == number || ::getPatchNumberText(numbering, other) != shown;
    std::string text = unique ? "patch " + shown : "patch number " + std::to_string(number + 1);
    std::lock_guard<std::mutex> guard(patchLock);
    if (const PatchRecord* patch = findPatchLocked(number); patch != nullptr && !patch->name.empty())
        text += " (\"" + patch->name + "\")";
    return text;
}

void QV::readPatchSlot(int number)
{
    const PatchNumbering numbering = getPatchNumbering();
    if (number < 0 || numbering.patchesPerGroup == 0 || numbering.patchesPerBank == 0)
        throw CommandFailure("no patch numbering to read " + describePatchSlot(number) + " with");
    auto request = makeRequest(PatchCommandId::patchLoad);
    const std::vector<uint8_t> body =
        makePatchTransferBody(number, numbering.patchesPerGroup, numbering.patchesPerBank, 0, nullptr);
    std::copy(body.begin(), body.begin() + 6, request.rawParams);
    executeAndWait(request);
}

void QV::rereadPatchSlot(int number)
{
    // The pedal may have taken a write whose answer was lost: ask it what the slot holds.
    if (arePedalPortsGone())
        return;
    try
    {
        readPatchSlot(number);
    }
    catch (const std::exception& e)
    {
        debugLog("rereadPatchSlot: %s", e.what());
    }
}

void QV::checkWrittenSlots(const std::vector<PatchRecord>& sent, PatchBatchResult& result)
{
    // A pedal's yes is its answer to the message, not what the slot holds once the batch
    // is over: each slot is read back, so the batch tells what the pedal keeps.
    for (const PatchRecord& patch : sent)
    {
        // The entry of the patch the editor is on mirrors the edit buffer, which the batch
        // has just filled from the slot (bringEditBufferInLine): read into it, the slot
        // would replace the user's edits made since.
        const bool editing = editMode && patch.number == editingPatchIndex.load();
        try
        {
            if (!editing)
                readPatchSlot(patch.number);
        }
        catch (const std::exception& e)
        {
            const PedalOutcome outcome = outcomeOf(e);
            if (outcome.kind == PedalOutcome::Kind::pedalGone)
            {
                result.stoppedStep = PatchBatchResult::Step::readBack;
                result.stopped = outcome;
                result.stoppedAt = patch.number;
                throw;
            }
            // Nothing is known beyond the pedal's yes, for this slot and the rest: a pedal
            // that does not answer one read would make each of the others wait out its limit.
            debugLog("checkWrittenSlots: %s", e.what());
            result.readBackFrom = patch.number;
            return;
        }
        if (patch.rawData == nullptr)
            continue;
        bool held = true;
        {
            std::lock_guard<std::mutex> guard(patchLock);
            const PatchRecord* entry = findPatchLocked(patch.number);
            // Without an entry the read replaced, nothing is known beyond the pedal's yes.
            // A name or effects alike say nothing: an Undo, or a re-write of an edited
            // patch, shares both with what the slot held.
            if (entry != nullptr && entry->rawData != patch.rawData)
                held = sameBytes(*entry, patch, patchDataSize) || editedOnPedal.count(patch.number) > 0;
        }
        if (!held)
        {
            --result.written;
            result.notHeld.push_back(patch.number);
        }
    }
}

PatchBatchResult QV::runPatchBatch(int total, const std::function<void(PatchBatchResult&)>& writes,
                                   bool holdConnectionLock)
{
    PatchBatchResult result;
    result.total = total;
    {
        std::unique_lock<std::mutex> connectionGuard(connectionLock, std::defer_lock);
        if (holdConnectionLock)
            connectionGuard.lock();
        // An unplugged pedal ends the batch at once, not after each write's time-out; the
        // unmute runs inside the same watch, so an unplug then is noticed as well.
        TransferWatch watch(*this);
        try
        {
            try
            {
                executeAndWait(makeRequest(PatchCommandId::disableAudio));
            }
            catch (const std::exception&)
            {
                result.stoppedStep = PatchBatchResult::Step::mute;
                throw;
            }
            writes(result);
        }
        catch (const std::exception& e)
        {
            debugLog("patch batch failed: %s", e.what());
            if (result.stoppedStep == PatchBatchResult::Step::none)
                result.stoppedStep = PatchBatchResult::Step::write;
            if (result.stopped.ok())
                result.stopped = outcomeOf(e);
        }
        // Never leave the pedal muted: whatever happened, the sound is asked back and the
        // answer checked; a pedal that refused or did not answer is asked once more, and
        // the second answer is the one told.
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            if (result.stopped.kind == PedalOutcome::Kind::pedalGone || arePedalPortsGone())
            {
                result.unmute = PedalOutcome::of(PedalOutcome::Kind::pedalGone);
                break;
            }
            try
            {
                executeAndCheck(makeRequest(PatchCommandId::enableAudio));
                result.unmute = PedalOutcome::done();
                break;
            }
            catch (const std::exception& e)
            {
                debugLog("patch batch unmute: %s", e.what());
                result.unmute = outcomeOf(e);
            }
        }
    }
    if (result.stoppedStep == PatchBatchResult::Step::none || result.move)
    {
        refreshEffectUsage(false);
        call([](QuorvelDeviceDelegate*& listener) { listener->patchListChanged(); });
    }
    call([result](QuorvelDeviceDelegate*& listener) { listener->patchBatchFinished(result); });
    return result;
}

void QV::writeRecordsInTurn(size_t count, const std::function<int(size_t)>& numberAt,
                            const std::function<bool(size_t, PatchRecord&)>& writeOne,
                            PatchBatchResult& result, std::vector<PatchRecord>& sent)
{
    const auto stopAt = [&](size_t i, PatchBatchResult::Step step, const std::exception& failure)
    {
        result.stoppedStep = step;
        result.stopped = outcomeOf(failure);
        result.stoppedAt = numberAt(i);
        for (size_t rest = i + 1; rest < count; ++rest)
            result.notSent.push_back(numberAt(rest));
    };
    for (size_t i = 0; i < count; ++i)
    {
        const int number = numberAt(i);
        // Checked before the write replaces the snapshot the check compares with.
        const bool replacesEdits =
            editMode && number == editingPatchIndex.load() && !autoSave() && isEditingPatchModified();
        PatchRecord record;
        bool written = false;
        try
        {
            written = writeOne(i, record);
        }
        catch (const std::exception& e)
        {
            // The pedal may have taken a write whose answer was lost: the list shows
            // what the slot holds.
            rereadPatchSlot(number);
            stopAt(i, PatchBatchResult::Step::write, e);
            throw;
        }
        if (!written)
        {
            result.notSent.push_back(number);
            continue;
        }
        ++result.written;
        sent.push_back(record);
        if (replacesEdits)
            result.editsReplacedAt = number;
        try
        {
            bringEditBufferInLine(number);
        }
        catch (const std::exception& e)
        {
            stopAt(i, PatchBatchResult::Step::editBuffer, e);
            throw;
        }
    }
    checkWrittenSlots(sent, result);
}

PatchBatchResult QV::loadPatchFilesIntoSlots(const std::vector<juce::String>& paths,
                                             const std::vector<int>& indices)
{
    const size_t count = std::min(paths.size(), indices.size());
    return runPatchBatch(
        static_cast<int>(count),
        [&](PatchBatchResult& result)
        {
            const auto numberAt = [&](size_t i)
            {
                std::lock_guard<std::mutex> guard(patchLock);
                return indices[i] >= 0 && static_cast<size_t>(indices[i]) < patches.size()
                           ? patches[static_cast<size_t>(indices[i])].number
                           : indices[i];
            };
            std::vector<PatchRecord> sent;
            writeRecordsInTurn(
                count, numberAt,
                [&](size_t i, PatchRecord& record)
                { return writePatchData(paths[i], indices[i], false, 2, &record); },
                result, sent);
        },
        true);
}

PatchBatchResult QV::writePatchBatch(std::vector<PatchRecord> records)
{
    return runPatchBatch(
        static_cast<int>(records.size()),
        [&](PatchBatchResult& result)
        {
            // Whole records, also with the editor open: the slots are what is written back.
            std::vector<PatchRecord> sent;
            writeRecordsInTurn(
                records.size(), [&](size_t i) { return records[i].number; },
                [&](size_t i, PatchRecord& record)
                {
                    if (!writePatchToSlot(records[i]))
                        return false;
                    record = records[i];
                    return true;
                },
                result, sent);
        },
        false);
}

PatchBatchResult QV::movePatches(const std::vector<PatchRecord>& wanted)
{
    std::vector<PatchRecord> before;
    {
        std::lock_guard<std::mutex> guard(patchLock);
        before = patches;
    }
    // Only the slots whose patch changes are written: a move of three rows to the top
    // rewrites the rows down to the lowest of them, and nothing after.
    std::vector<PatchRecord> records;
    for (size_t i = 0; i < before.size() && i < wanted.size(); ++i)
    {
        if (sameBytes(wanted[i], before[i], patchDataSize) && wanted[i].name == before[i].name)
            continue;
        PatchRecord record = wanted[i];
        record.number = before[i].number;
        records.push_back(record);
    }
    return runPatchBatch(
        static_cast<int>(records.size()),
        [&](PatchBatchResult& result)
        {
            result.move = true;
            std::vector<PatchRecord> sent;
            const auto numberAt = [&](size_t i) { return records[i].number; };
            const auto writeOne = [&](size_t i, PatchRecord& record)
            {
                record = records[i];
                return writePatchToSlot(record);
            };
            try
            {
                writeRecordsInTurn(records.size(), numberAt, writeOne, result, sent);
            }
            catch (const std::exception&)
            {
                if (result.stopped.kind == PedalOutcome::Kind::pedalGone)
                {
                    putBackMovedSlots({}, before, records, result);
                    throw;
                }
            }
            // A read-back that could not run leaves the pedal's yes standing, and is told.
            if (result.stoppedStep == PatchBatchResult::Step::none && result.notHeld.empty() &&
                result.notSent.empty())
                return;
            // Every slot written, confirmed or not, may hold a moved patch: a patch moved
            // out of it may now live nowhere else on the pedal.
            std::vector<int> changed;
            for (const PatchRecord& record : records)
                if (std::find(result.notSent.begin(), result.notSent.end(), record.number) ==
                    result.notSent.end())
                    changed.push_back(record.number);
            putBackMovedSlots(changed, before, records, result);
        },
        false);
}

void QV::putBackMovedSlots(const std::vector<int>& changed, const std::vector<PatchRecord>& before,
                           const std::vector<PatchRecord>& records, PatchBatchResult& result)
{
    const auto nameOf = [](const std::vector<PatchRecord>& list, int number)
    {
        for (const PatchRecord& record : list)
            if (record.number == number)
                return record.name;
        return std::string();
    };
    const auto notPutBack = [&](int number, bool known, const std::string& holds) {
        result.notPutBack.push_back({number, holds, nameOf(before, number), known});
    };
    // The pedal gone: what each slot the move reached holds is known only up to the one
    // that was under way, and is told so that the user finds the patches once it is back.
    if (result.stopped.kind == PedalOutcome::Kind::pedalGone)
    {
        for (const PatchRecord& record : records)
        {
            if (std::find(result.notSent.begin(), result.notSent.end(), record.number) !=
                result.notSent.end())
                continue;
            const bool underWay =
                result.stoppedStep == PatchBatchResult::Step::write && record.number == result.stoppedAt;
            notPutBack(record.number, !underWay, record.name);
        }
        return;
    }
    for (size_t i = 0; i < changed.size(); ++i)
    {
        const int number = changed[i];
        PatchRecord old;
        for (const PatchRecord& record : before)
            if (record.number == number)
                old = record;
        bool read = false;
        try
        {
            PatchRecord record = old;
            if (writePatchToSlot(record))
            {
                readPatchSlot(number);
                read = true;
            }
        }
        catch (const std::exception& e)
        {
            debugLog("putBackMovedSlots: %s", e.what());
            if (outcomeOf(e).kind == PedalOutcome::Kind::pedalGone)
            {
                for (size_t rest = i; rest < changed.size(); ++rest)
                    notPutBack(changed[rest], false, nameOf(records, changed[rest]));
                throw;
            }
        }
        if (!read)
        {
            // Whether the slot holds its own patch or the moved one, only a read tells.
            try
            {
                readPatchSlot(number);
                read = true;
            }
            catch (const std::exception& e)
            {
                debugLog("putBackMovedSlots: %s", e.what());
            }
        }
        if (!read)
        {
            notPutBack(number, false, nameOf(records, number));
            continue;
        }
        bool held = false;
        std::string holds;
        {
            std::lock_guard<std::mutex> guard(patchLock);
            if (const PatchRecord* entry = findPatchLocked(number); entry != nullptr)
            {
                held = sameBytes(*entry, old, patchDataSize);
                holds = entry->name;
            }
        }
        if (held)
            result.putBack.push_back(number);
        else
            notPutBack(number, true, holds);
    }
}

void QV::writePatchFilesAsync(std::vector<juce::String> paths, std::vector<int> indices)
{
    auto batch = std::make_shared<PatchBatchWithNumbers>();
    batch->device = this;
    batch->files = std::move(paths);
    batch->targets = std::move(indices);
    runInBackground([batch] { batch->device->loadPatchFilesIntoSlots(batch->files, batch->targets); });
}

void QV::writePatchesAsync(std::vector<PatchRecord> records)
{
    auto batch = std::make_shared<PatchBatch>();
    batch->device = this;
    batch->patches = std::move(records);
    runInBackground([batch] { batch->device->writePatchBatch(std::move(batch->patches)); });
}

void QV::sendPatchSelect(const PatchRecord& patch)
{
    auto request = makeRequest(PatchCommandId::patchSelect);
    appendPatchTransferData(request.data, patchDataSize, patch.rawData.get());
    enqueueRequest(request);
}

PedalOutcome QV::storeEditingPatch(int number)
{
    // The slot is the one the pedal is on, and the edit buffer what it holds, once the
    // selections and discards asked for have run.
    if (!waitForOrderedJobs(storeSelectionWaitMs))
        debugLog("storeEditingPatch: selections still running");
    const int n = number == -1 ? editingPatchIndex.load() : number;
    if (n < 0)
        return PedalOutcome::of(PedalOutcome::Kind::refused);
    auto request = makeRequest(PatchCommandId::patchSave);
    const std::vector<uint8_t> body = makePatchTransferBody(n, getPatchNumbering().patchesPerGroup,
                                                            getPatchNumbering().patchesPerBank, 0, nullptr);
    std::copy(body.begin(), body.begin() + 6, request.rawParams);
    try
    {
        // An unplug ends the wait at once and is told as such, also when the cable is back
        // before the wait would have ended.
        TransferWatch watch(*this);
        // The answer is the slot as stored, then the pedal's selection of it: a store the
        // pedal did not carry out has neither.
        executeAndWait(request);
    }
    catch (const std::exception& e)
    {
        debugLog("storeEditingPatch: %s", e.what());
        return outcomeOf(e);
    }
    return PedalOutcome::done();
}

EditStoreOutcome QV::saveEditingPatchChanges(int number)
{
    // What is stored, taken before anything the pedal reports after the store replaces it.
    if (!waitForOrderedJobs(storeSelectionWaitMs))
        debugLog("saveEditingPatchChanges: selections still running");
    EditStoreOutcome outcome;
    outcome.number = number == -1 ? editingPatchIndex.load() : number;
    PatchRecord stored;
    {
        std::lock_guard<std::mutex> guard(patchLock);
        if (const PatchRecord* editing = getEditingPatch())
            stored = *editing;
    }
    outcome.store = storeEditingPatch(outcome.number);
    if (!outcome.stored())
        return outcome;
    try
    {
        rereadEditingPatch();
        outcome.readBack = true;
    }
    catch (const std::exception& e)
    {
        debugLog("saveEditingPatchChanges: %s", e.what());
        // The slot holds the edits whatever the buffer's read did: its list entry says so,
        // so that the list and a later backup keep what the pedal has.
        std::lock_guard<std::mutex> guard(patchLock);
        if (PatchRecord* slot = findPatchLocked(outcome.number); slot != nullptr && stored.rawData != nullptr)
        {
            *slot = stored;
            slot->number = outcome.number;
        }
        if (editingPatchIndex.load() == outcome.number)
            snapshotEditingPatchLocked();
        callAsync([](QuorvelDeviceDelegate*& listener) { listener->patchListChanged(); });
    }
    return outcome;
}

void QV::rereadEditingPatch()
{
    executeAndWait(makeRequest(PatchCommandId::fxEditPatchDump));
    requestDisplayParams(255, false, 0);
    refreshEffectUsage(false);
    callAsync([](QuorvelDeviceDelegate*& listener) { listener->editingPatchChanged(); });
}

void QV::selectEditingPatchAsync(const PatchRecord& patch, bool import, bool skipSelect)
{
    const int number = patch.number;
    // While selections wait, the editing patch is about to change: the newest one must
    // run even when it names the patch edited now.
    if (forceReselect.exchange(false) || number != editingPatchIndex || import ||
        pendingSelections.load() > 0)
    {
        // One after the other on the device's worker, so the pedal, editingPatchIndex and
        // the notification all end on the newest. A plain selection still waiting gives
        // way to a newer one; an import never does, it carries the program's copy.
        runInOrder(
            [this, number, import, skipSelect, pending = std::make_shared<ScopedCount>(pendingSelections)]
            {
                selectEditingPatch(number, import, skipSelect);
                editingPatchIndex = number;
                preselectedPatch = -1;
            },
            import ? DeviceWorker::noKey : editorSelectionJob);
        return;
    }
    runInOrder([this]
               { callAsync([](QuorvelDeviceDelegate*& listener) { listener->editingPatchChanged(); }); });
}

void QV::selectEditingPatch(int number, bool import, bool skipSelect)
{
    std::string name;
    {
        std::lock_guard<std::mutex> guard(patchLock);
        auto it = std::find_if(patches.begin(), patches.end(),
                               [number](const PatchRecord& p) { return p.number == number; });
        if (it != patches.end())
        {
            name = it->name;
            if (import)
                it->pendingWrite = true;
        }
    }
    debugLog("selectEditingPatch: %s [%d], import = %d", name.c_str(), number, import ? 1 : 0);
    try
    {
        if (import)
            executeAndWait(makeRequest(PatchCommandId::patchImportClipboard));
        if (!skipSelect)
            selectOnPedal(number);
        executeAndWait(makeRequest(PatchCommandId::fxEditPatchDump));
        selectionUnderWay = -1;
        if (import)
            refreshEffectUsage(false);
    }
    catch (const std::exception& e)
    {
        selectionUnderWay = -1;
        debugLog("selectEditingPatch: %s", e.what());
    }
    callAsync([](QuorvelDeviceDelegate*& listener) { listener->editingPatchChanged(); });
}

void QV::discardEditingPatchEdits()
{
    revertEditingPatch();
    // Not superseded by a later selection job: the edits must be gone from the pedal
    // before anything stores its edit buffer.
    runInOrder(
        [this, pending = std::make_shared<ScopedCount>(pendingSelections)]
        {
            const int number = editingPatchIndex;
            if (number < 0 || getState() != DeviceState::Connected)
                return;
            // A pedal with auto save on would keep (or store) the edits over the
            // selection.
            const bool held = holdAutoSave();
            try
            {
                selectOnPedal(number);
                executeAndWait(makeRequest(PatchCommandId::fxEditPatchDump));
            }
            catch (const std::exception& e)
            {
                debugLog("discardEditingPatchEdits: %s", e.what());
            }
            selectionUnderWay = -1;
            if (held)
                restoreAutoSave();
            callAsync([](QuorvelDeviceDelegate*& listener) { listener->editingPatchChanged(); });
        });
}

void QV::selectOnPedal(int number)
{
    // The number travels with the request, not in the shared command: two selections asked
    // for from two threads must each send their own.
    auto request = makeRequest(PatchCommandId::patchSelectEditor);
    request.resetParams = true;
    request.size = number;
    // The pedal answers with its selection; the caller reads the edit buffer itself, so
    // the report need not (see selectPatch).
    selectionUnderWay = number;
    executeAndWait(request);
}

void QV::selectPatch(int number)
{
    // The pedal now plays this patch from its slot: a preview sent before is no longer
    // what its edit buffer holds.
    previewPatchNumber = -1;
    if (!autoSave())
        revertEditingPatch(); // the pedal dropped the unsaved edits
    const int previous = editingPatchIndex.exchange(number);
    preselectedPatch = -1;
    lastSelectedPatch = number;
    if (number == previous)
    {
        snapshotEditingPatch();
        return;
    }
    if (selectionUnderWay.load() == number)
        return; // the selection that asked for it reads the edit buffer next
    // On the worker, behind any selection of the program's: a burst of reports reads the
    // edit buffer once, for the newest.
    runInOrder(
        [this]
        {
            try
            {
                executeAndWait(makeRequest(PatchCommandId::fxEditPatchDump));
            }
            catch (const std::exception& e)
            {
                debugLog("selectPatch: %s", e.what());
            }
            callAsync([](QuorvelDeviceDelegate*& listener)
                      { listener->deviceDataChanged(QuorvelDeviceDelegate::selectedPatchReloaded); });
        },
        pedalSelectionJob);
}

void QV::enterEditMode()
{
    const bool newer = isNewerGeneration();
    // A preview put that patch's data into the edit buffer while the pedal stayed on its
    // selected number: read as it is, the buffer would be filed under the selected
    // number, and stored over that patch. The previewed patch is selected by its own
    // number instead, so the buffer is read as that patch, unchanged.
    int previewed = previewPatchNumber.exchange(-1);
    {
        std::lock_guard<std::mutex> guard(patchLock);
        if (previewed >= 0 && findPatchLocked(previewed) == nullptr)
            previewed = -1;
    }
    bool previewSelected = false;
    try
    {
        if (!newer)
            snapshotEditingPatch();
        if (!paramInfoRead)
        {
            setHardwareUiDisabled(true);
            executeAndWait(makeRequest(PatchCommandId::fxParamInfo, paramInfoTimeoutMs));
            paramInfoRead = true;
            if (!newer)
                setHardwareUiDisabled(false);
        }
        executeAndWait(makeRequest(PatchCommandId::exitAsyncMode, exitAsyncTimeoutMs));
        if (previewed >= 0)
        {
            selectOnPedal(previewed);
            previewSelected = true;
            editingPatchIndex = previewed;
            preselectedPatch = -1;
        }
        executeAndWait(makeRequest(PatchCommandId::fxEditPatchDump));
        if (previewed >= 0)
            selectionUnderWay = -1;
        requestDisplayParams(255, false, 0);
        editMode = true;
    }
    catch (const std::exception& e)
    {
        if (previewed >= 0)
            selectionUnderWay = -1;
        // Not selected: the buffer still holds the preview, and the next entry must know.
        int none = -1;
        if (previewed >= 0 && !previewSelected)
            previewPatchNumber.compare_exchange_strong(none, previewed);
        debugLog("enterEditMode: %s", e.what());
    }
}

void QV::leaveEditMode()
{
    if (isNewerGeneration())
    {
        editMode = false;
        return;
    }
    callAsync([](QuorvelDeviceDelegate*& listener) { listener->aboutToLeaveEditingPatch(); });
    try
    {
        executeAndCheck(makeRequest(PatchCommandId::enterAsyncMode));
    }
    catch (const std::exception& e)
    {
        debugLog("leaveEditMode: %s", e.what());
    }
    editMode = false;
}

bool QV::isEditingPatchModified()
{
    if (!isNewerGeneration() && !editMode)
        return false;
    std::lock_guard<std::mutex> guard(patchLock);
    const PatchRecord* patch = getEditingPatch();
    const PatchRecord& snapshot = editingPatchSnapshot;
    if (snapshot.name.empty() || patch == nullptr)
        return false;
    if (patch->name != snapshot.name || patch->slots.size() != snapshot.slots.size() ||
        patch->effectIds != snapshot.effectIds)
        return true;
    for (size_t i = 0; i < patch->slots.size(); ++i)
    {
        const SlotRecord& a = patch->slots[i];
        const SlotRecord& b = snapshot.slots[i];
        if (a.on != b.on || a.onSecond != b.onSecond || a.params != b.params)
            return true;
    }
    static constexpr int compared[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 14, 15, 16, 17, 18, 20, 21, 22, 23, 24};
    for (int k : compared)
        if (patch->patchParams[static_cast<size_t>(k)] != snapshot.patchParams[static_cast<size_t>(k)])
            return true;
    return false;
}
