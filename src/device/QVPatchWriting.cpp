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
        try
        {
            executeAndCheck(request);
        }
        catch (const std::exception& e)
        {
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
    catch (const std::exception& e)
    {
        settle();
        throwAsSameKind(e, isPedalGone(e),
                        "the pedal still plays what " + describePatchSlot(number) +
                            " held before it was written: select that patch on the pedal before saving");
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

std::string QV::describeUnmuteFailure(const std::exception& failure)
{
    if (isPedalGone(failure))
        return "the pedal was disconnected after the patches were written, before its sound was turned back "
               "on";
    if (const auto* refused = dynamic_cast<const PedalRefusedError*>(&failure))
        return "the pedal refused to turn its sound back on after the patches were written (" +
               refused->getStatusText() + "): if it stays silent, turn it off and on";
    return "the pedal did not confirm that its sound is back on after the patches were written: if it stays "
           "silent, turn it off and on";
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
            if (isPedalGone(e))
                throw PedalGoneError("the pedal was disconnected while the patches it confirmed were read "
                                     "back, at " +
                                     describePatchSlot(patch.number));
            // Nothing is known beyond the pedal's yes, for this slot and the rest: a pedal
            // that does not answer one read would make each of the others wait out its limit.
            debugLog("checkWrittenSlots: %s", e.what());
            return;
        }
        // Read as the slot is read: a name longer than the pedal keeps compares as kept.
        PatchRecord written;
        if (patch.rawData == nullptr || !parsePatchData(*patch.rawData, written, isEnglish()))
            continue;
        bool held = true;
        {
            std::lock_guard<std::mutex> guard(patchLock);
            const PatchRecord* entry = findPatchLocked(patch.number);
            // Without an entry the read replaced, nothing is known beyond the pedal's yes.
            if (entry != nullptr && entry->rawData != patch.rawData)
                held = entry->name == written.name && entry->effectIds == written.effectIds;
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
        try
        {
            // An unplugged pedal ends the batch at once, not after each write's time-out.
            TransferWatch watch(*this);
            executeAndWait(makeRequest(PatchCommandId::disableAudio));
            writes(result);
            // Checked: a pedal that refuses to unmute stays silent, which the batch must tell.
            try
            {
                executeAndCheck(makeRequest(PatchCommandId::enableAudio));
            }
            catch (const std::exception& e)
            {
                throwAsSameKind(e, isPedalGone(e), describeUnmuteFailure(e));
            }
        }
        catch (const std::exception& e)
        {
            // Never leave the pedal muted: whatever failed, the audio comes back.
            debugLog("patch batch failed: %s", e.what());
            result.error = e.what();
            try
            {
                if (!arePedalPortsGone())
                    executeAndWait(makeRequest(PatchCommandId::enableAudio));
            }
            catch (const std::exception&)
            {
            }
        }
    }
    const int notHeld = static_cast<int>(result.notHeld.size());
    if (result.error.isEmpty())
    {
        refreshEffectUsage(false);
        call([](QuorvelDeviceDelegate*& listener) { listener->patchListChanged(); });
        if (result.written + notHeld != result.total)
            result.error = juce::String(result.total - result.written - notHeld) + " of " +
                           juce::String(result.total) +
                           " patches were not sent (unreadable, or not for this pedal)";
    }
    // The count alone leaves the user to guess which slots still hold what they held.
    const auto nameSlots = [this, &result](const char* label, const std::vector<int>& numbers)
    {
        if (numbers.empty())
            return;
        juce::String slots;
        for (int number : numbers)
            slots << (slots.isEmpty() ? "" : ", ") << describePatchSlot(number);
        if (result.error.isNotEmpty())
            result.error << (result.error.endsWithChar('.') ? " " : ". ");
        result.error << label << slots;
    };
    nameSlots("Read back afterwards, these do not hold what the pedal confirmed: ", result.notHeld);
    nameSlots("Not sent: ", result.notSent);
    call([result](QuorvelDeviceDelegate*& listener) { listener->patchBatchFinished(result); });
    return result;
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
            for (size_t i = 0; i < count; ++i)
            {
                const int number = numberAt(i);
                bool written = false;
                try
                {
                    PatchRecord record;
                    written = writePatchData(paths[i], indices[i], false, 2, &record);
                    if (written)
                    {
                        ++result.written;
                        sent.push_back(record);
                        bringEditBufferInLine(number);
                    }
                }
                catch (const std::exception&)
                {
                    if (!written)
                        rereadPatchSlot(number);
                    for (size_t rest = i + 1; rest < count; ++rest)
                        result.notSent.push_back(numberAt(rest));
                    throw;
                }
                if (!written)
                    result.notSent.push_back(number);
            }
            checkWrittenSlots(sent, result);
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
            for (size_t i = 0; i < records.size(); ++i)
            {
                PatchRecord& record = records[i];
                bool written = false;
                try
                {
                    written = writePatchToSlot(record);
                    if (written)
                    {
                        ++result.written;
                        sent.push_back(record);
                        bringEditBufferInLine(record.number);
                    }
                }
                catch (const std::exception&)
                {
                    if (!written)
                        rereadPatchSlot(record.number);
                    for (size_t rest = i + 1; rest < records.size(); ++rest)
                        result.notSent.push_back(records[rest].number);
                    throw;
                }
                if (!written)
                    result.notSent.push_back(record.number);
            }
            checkWrittenSlots(sent, result);
        },
        false);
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
