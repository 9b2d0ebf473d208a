// SPDX-License-Identifier: GPL-3.0-or-later
// The replies and unsolicited messages of the patch commands: patch numbering, patch
// dumps, the multi-message patch write, selections, parameter changes and the pedal's
// edit buffer.
#include "device/DeviceRequest.h"
#include "device/PatchCommandIds.h"
#include "device/PatchData.h"
#include "device/PatchTransfer.h"
#include "device/QV.h"
#include "device/QVCommandIds.h"
#include "devicelink/BasicRespondence.h"
#include "devicelink/DebugLog.h"
#include "devicelink/SevenBit.h"
#include "devicelink/SysExTemplates.h"
#include "online/ServerConnection.h"

#include <algorithm>
#include <stdexcept>
#include <thread>

namespace
{
// Handles both phases of the patch commands: before a response it may fill in the next outgoing
// message, and after one it decodes the reply and decides how the command goes on. Multi-step
// commands are steered by setting sendIndex, responseIndex and state on the Command itself, and
// values gathered over several steps wait in its scratch area. Patch records change under
// patchLock. Refreshes that wait for display values run as background jobs. Standard exceptions
// thrown while decoding end in handlePatchCommand, which logs them and returns false.
constexpr size_t statusTemplate = 0;
constexpr size_t editBufferTemplate = 41;
constexpr size_t patchDataTemplate = 47;
constexpr size_t parameterTemplate = 53;
constexpr size_t parameterTemplate2 = 54;
// These bytes at the end of a dump are not packed patch data, so unpackPatchBody leaves them out.
constexpr size_t crcBytes = 5;

/** Digit group of the "Patch Info" reply: an offset byte and four format bytes. */
PatchDigitGroup readDigitGroup(const SysExMessage& reply, uint32_t& pos)
{
    // Always consumes five bytes, so the next group starts at the right place. Zero formats add no
    // digit, and the first non-zero one sets the style of the whole group: 0, 0, 1, 1 gives two
    // decimal digits, and four zeros give width 0 and absent.
    PatchDigitGroup group;
    group.offset = reply.fetchByte(pos);
    int width = 0;
    int32_t style = PatchDigitGroup::absent;
    for (int i = 0; i < 4; ++i)
    {
        const uint8_t format = reply.fetchByte(pos);
        if (format == 0)
            continue;
        if (width == 0)
            style = format == 2   ? PatchDigitGroup::upperCase
                    : format == 3 ? PatchDigitGroup::lowerCase
                                  : PatchDigitGroup::decimal;
        ++width;
    }
    group.width = static_cast<uint8_t>(width);
    group.style = style;
    return group;
}

bool isParameterCommand(uint64_t id)
{
    using namespace PatchCommandId;
    // These ids share prepareParameterRequest for sending, and each of them may be answered with
    // the whole edit buffer.
    return id == paramChange || id == paramChange2 || id == paramTypeChange || id == paramTypeChange2 ||
           id == paramEdit || id == paramEdit2;
}

} // namespace

//==============================================================================
bool QV::handlePatchCommand(Command& command, bool responseArrived)
{
    try
    {
        // Stays null when nothing has arrived or when the one-based responseIndex fits no stored
        // response. The cases that decode a reply then do nothing, and the call still returns
        // true.
        const SysExMessage* response = nullptr;
        if (responseArrived && command.responseIndex > 0 &&
            static_cast<size_t>(command.responseIndex) <= command.responses.size())
            response = &command.responses[static_cast<size_t>(command.responseIndex - 1)];
        const auto p0 = response != nullptr ? static_cast<uint32_t>(response->getPayloadPosition()) : 0u;

        // Checked by template and not by command id, since a parameter message may come with
        // different commands. The switch below still runs afterwards.
        if (response != nullptr &&
            (isTemplate(*response, parameterTemplate) || isTemplate(*response, parameterTemplate2)))
            handleParameterMessage(command, *response, p0);

        using namespace PatchCommandId;
        switch (command.id)
        {
        case patchInfo:
            if (response != nullptr)
            {
                uint32_t pos = p0;
                patchCount = static_cast<uint16_t>(response->fetch_UINT16_L7(pos));
                patchDataSize = static_cast<uint16_t>(response->fetch_UINT16_L7(pos));
                // Filled as a local and handed over in one call at the end, so other threads do
                // not meet a half-read numbering. The fields have to be fetched in this order.
                PatchNumbering numbering;
                numbering.patchesPerGroup = static_cast<uint16_t>(response->fetch_UINT16_L7(pos));
                numbering.patchesPerBank = static_cast<uint16_t>(response->fetch_UINT16_L7(pos));
                numbering.mode = response->fetchByte(pos);
                numbering.patchDigits = readDigitGroup(*response, pos);
                numbering.bankDigits = readDigitGroup(*response, pos);
                numbering.groupDigits = readDigitGroup(*response, pos);
                // Mode 3 replaces the patch digit offset the pedal sent with 1.
                if (numbering.mode == 3)
                    numbering.patchDigits.offset = 1;
                setPatchNumbering(numbering);
            }
            break;

        case patchLoad:
        case patchDump:
        case patchDelete:
            if (response != nullptr)
                handlePatchDataReply(command, *response, p0);
            break;

        case patchWrite:
            if (response != nullptr)
                handleWriteReply(command);
            break;

        case patchImportClipboard:
            if (response != nullptr && checkStatusReply(command))
            {
                // checkStatusReply returns true for a refusal as well, so the state has to be
                // tested first. A refusal also moves sendIndex to the end of the requests, where
                // it could match one of the step numbers below.
                if (command.state.load() == CommandState::Error)
                {
                    // Refused after "Disable UI" went through: the pedal's controls must
                    // not stay locked, and the command sends nothing more itself.
                    if (command.responseIndex >= 2)
                        enqueueRequest(makeRequest(QVCommandId::enableUi));
                }
                else if (command.sendIndex == 1)
                {
                    std::lock_guard<std::mutex> guard(patchLock);
                    // Only the first pending record is sent. sendNextPatchData clears its mark, so
                    // a following import takes the next one.
                    auto pending = std::find_if(patches.begin(), patches.end(),
                                                [](const PatchRecord& patch) { return patch.pendingWrite; });
                    if (pending != patches.end())
                        sendNextPatchData(command, *pending);
                    else
                        command.sendIndex = command.responseIndex =
                            2; // nothing to import: straight to "Enable UI"
                }
                else if (command.sendIndex == 3)
                {
                    refreshEffectUsage(false);
                    call([](QuorvelDeviceDelegate*& listener) { listener->patchListChanged(); });
                }
            }
            break;

        case patchGetSelected:
        case patchSave:
        case patchSelectionListen:
            if (response != nullptr)
                handleSelectionReply(command, *response, p0);
            break;

        case patchSelectEditor:
            if (!responseArrived)
            {
                // The number goes out as three messages: high and low seven bits of the bank, then
                // the patch within the bank. With 10 patches per bank, 1305 is bank 130, patch 5,
                // sent as 1, 2, 5. selectionNumber puts these together again.
                const int n = command.scratch.number;
                // A bank size of 0 would make the division below fail, so it is taken as 1.
                const int perBank =
                    getPatchNumbering().patchesPerBank != 0 ? getPatchNumbering().patchesPerBank : 1;
                const int q = n / perBank;
                uint8_t value = 0;
                if (command.sendIndex == 0)
                    value = static_cast<uint8_t>((q >> 7) & 0x7F);
                else if (command.sendIndex == 1)
                    value = static_cast<uint8_t>(q & 0x7F);
                else
                    value = static_cast<uint8_t>((n % perBank) & 0x7F);
                // One request object serves all three messages, so what the step before left in it
                // has to go first.
                command.request.data.clear();
                command.request.parameter.clear();
                std::fill(std::begin(command.request.rawParams), std::end(command.request.rawParams), 0);
                command.request.rawParams[0] = value;
            }
            else if (response != nullptr)
                handleSelectionReply(command, *response, p0);
            break;

        case patchChangeListen:
            // The last argument marks a message the pedal sent by itself; the parameter commands
            // below pass false for an answer to an edit.
            if (response != nullptr)
                handleEditBufferReply(command, *response, p0, true);
            break;

        default:
            if (isParameterCommand(command.id))
            {
                // No response yet means that the next message is about to go out and has to be
                // built now.
                if (!responseArrived)
                    return prepareParameterRequest(command);
                if (response != nullptr && isTemplate(*response, editBufferTemplate))
                    handleEditBufferReply(command, *response, p0, false);
            }
            break;
        }
        return true;
    }
    catch (const std::exception& e)
    {
        debugLog("Error processing command %s : %s", command.name.c_str(), e.what());
        return false;
    }
}

//==============================================================================
bool QV::checkStatusReply(Command& command)
{
    // Returns true when the current response is a status reply, whether it reports success or not;
    // a refusal shows in the command's state. False means another kind of message, or none, and
    // leaves the command as it was.
    if (command.responseIndex <= 0 || static_cast<size_t>(command.responseIndex) > command.responses.size())
        return false;
    const SysExMessage& response = command.responses[static_cast<size_t>(command.responseIndex - 1)];
    if (!isTemplate(response, statusTemplate))
        return false;
    BasicRespondence status(response);
    if (!status.isSuccess())
    {
        const std::string text = command.name + " - " + status.getStatusText();
        debugLog("ERROR in command : %s", text.c_str());
        // Nothing more of this command goes out: a later step's status reply would reach
        // the pedal's next command instead of this one.
        command.sendIndex = static_cast<int32_t>(command.requests.size());
        command.fail();
    }
    return true;
}

void QV::sendNextPatchData(Command& command, PatchRecord& patch)
{
    // The caller must hold patchLock, as the record belongs to the list and its raw data is read
    // here. Clearing the mark first keeps a record from being picked twice.
    patch.pendingWrite = false;
    // A fresh request drops all parameters of the step before; only the command id is put back.
    command.request = CommandRequest();
    command.request.commandId = command.id;

    // The pedal's numbering and patchDataSize come from the "Patch Info" reply, so that command
    // has to have run before a patch is written.
    const PatchNumbering numbering = getPatchNumbering();
    command.request.data =
        makePatchTransferBody(patch.number, numbering.patchesPerGroup, numbering.patchesPerBank,
                              patchDataSize, patch.rawData.get());
}

//==============================================================================
juce::MemoryBlock QV::unpackPatchBody(const SysExMessage& response, uint32_t start)
{
    const size_t end = response.bytes.size();
    // Without this test the unsigned subtraction below would wrap to a huge length. A 100-byte
    // message with data from byte 12 leaves 100 - 5 - 12 = 83 packed bytes.
    if (end < start + crcBytes)
        throw std::runtime_error("patch data reply too short");
    const size_t packedLength = end - crcBytes - start;
    // Unpacked data is not longer than its 7-bit form, so this size is enough. The extra byte
    // keeps the buffer from being empty when there is nothing to unpack.
    std::vector<uint8_t> unpacked(packedLength + 1);
    const int length = unpack7Bit(unpacked.data(), response.bytes.data() + start, packedLength);
    // A negative length from unpack7Bit becomes an empty block instead of a huge unsigned size.
    return juce::MemoryBlock(unpacked.data(), static_cast<size_t>(std::max(length, 0)));
}

bool QV::parseIntoPatchList(const SysExMessage& response, uint32_t start,
                            const std::function<PatchRecord*()>& findTarget, bool snapshot)
{
    // Unpacking needs only the message, so it is done before the lock to keep the hold short.
    const juce::MemoryBlock data = unpackPatchBody(response, start);
    const bool english = ServerConnection::getInstance().isEnglish();
    // The target is looked up under the lock too: the list may be rebuilt meanwhile.
    std::lock_guard<std::mutex> guard(patchLock);
    // findTarget runs while patchLock is held, so it must not take that lock itself. Returning
    // nullptr is allowed: nothing is changed and the caller gets false.
    PatchRecord* target = findTarget();
    if (target == nullptr)
        return false;
    parsePatchData(data, *target, english);
    // Taken in the same hold as the parse, so the snapshot and the patch it belongs to cannot
    // drift apart.
    if (snapshot)
        snapshotEditingPatchLocked();
    return true;
}

std::unique_ptr<ScopedCount> QV::handlingPedalMessage()
{
    // The caller has to keep the returned object in a local until it is done with the message;
    // dropping it at once would end the count too early. The test hold runs after the count has
    // gone up.
    auto handling = std::make_unique<ScopedCount>(pedalMessagesBeingHandled);
    if (pedalMessageHoldForTesting)
        pedalMessageHoldForTesting();
    return handling;
}

// The caller must hold patchLock, and the pointer is good only during that hold, as the list may
// grow or be rebuilt afterwards. Records are matched by their number, not by their index in the
// list.
PatchRecord* QV::findPatchLocked(int number)
{
    auto it = std::find_if(patches.begin(), patches.end(),
                           [number](const PatchRecord& p) { return p.number == number; });
    return it != patches.end() ? &*it : nullptr;
}

void QV::handlePatchDataReply(Command& command, const SysExMessage& response, uint32_t p0)
{
    // Three commands end here. A load adds or replaces a list entry without telling the listeners,
    // while a dump or a delete updates an entry that must already exist and then tells them.
    const auto handling = handlingPedalMessage();
    uint32_t pos = p0;
    const int group = static_cast<int>(response.fetch_UINT16_L7(pos));
    const int bank = static_cast<int>(response.fetch_UINT16_L7(pos));
    const int number = static_cast<int>(response.fetch_UINT16_L7(pos));
    response.fetch_UINT16_L7(pos); // the size field; the data's own header says how long it is
    const int n = patchNumberOf(group, bank, number);

    if (command.id == PatchCommandId::patchLoad)
    {
        // The record is parsed completely before the lock is taken. A reply that is too short
        // throws, and the list then stays as it was.
        PatchRecord record;
        record.number = n;
        parsePatchData(unpackPatchBody(response, pos), record, ServerConnection::getInstance().isEnglish());
        std::lock_guard<std::mutex> guard(patchLock);
        // A slot read again (after a write of unknown outcome) replaces its entry; the
        // read of all slots starts from an empty list and appends.
        if (PatchRecord* existing = findPatchLocked(n))
            *existing = std::move(record);
        else
            patches.push_back(std::move(record));
        return;
    }

    // An unknown number ends the handling here, without any notification. The lookup is passed as
    // a function so that it runs inside the lock.
    if (!parseIntoPatchList(
            response, pos, [this, n] { return findPatchLocked(n); }, true))
        return;

    if (editMode)
    {
        callAsync([](QuorvelDeviceDelegate*& listener)
                  { listener->deviceDataChanged(QuorvelDeviceDelegate::patchDataReplaced); });
        // Display values are needed only for the patch being edited. They are fetched in the
        // background because the fetch has to wait for the pedal, and the listeners are told
        // afterwards.
        if (n == editingPatchIndex)
            runInBackground(
                [this]
                {
                    requestDisplayParams(255, false, 200);
                    callAsync(
                        [](QuorvelDeviceDelegate*& listener)
                        { listener->deviceDataChanged(QuorvelDeviceDelegate::allDisplayParamsRefreshed); });
                });
    }
    else
        refreshEffectUsage(false);
    callAsync([](QuorvelDeviceDelegate*& listener) { listener->patchListChanged(); });
}

int QV::patchNumberOf(int group, int bank, int patch) const
{
    // With 50 patches per group and 10 per bank, group 2, bank 3, patch 4 is 100 + 30 + 4 = 134.
    const PatchNumbering numbering = getPatchNumbering();
    return group * numbering.patchesPerGroup + bank * numbering.patchesPerBank + patch;
}

int QV::selectionNumber(const Command& command) const
{
    // The reverse of the split in patchSelectEditor: bytes 0, 3, 2 with 10 patches per bank give
    // 32. All three bytes must have arrived, so it is called only for a completed command.
    const auto& b = command.scratch.bytes;
    return (b[0] * 128 + b[1]) * getPatchNumbering().patchesPerBank + b[2];
}

void QV::handleSelectionReply(Command& command, const SysExMessage& response, uint32_t p0)
{
    // The reply may be the patch itself instead of a selection value. It then updates the list
    // entry and leaves the selection bytes alone.
    if (isTemplate(response, patchDataTemplate))
    {
        uint32_t pos = p0;
        const int group = static_cast<int>(response.fetch_UINT16_L7(pos));
        const int bank = static_cast<int>(response.fetch_UINT16_L7(pos));
        const int number = static_cast<int>(response.fetch_UINT16_L7(pos));
        response.fetch_UINT16_L7(pos);
        const int n = patchNumberOf(group, bank, number);
        parseIntoPatchList(response, pos, [this, n] { return findPatchLocked(n); });
        return;
    }

    int index = command.responseIndex - 1;
    // The first reply of a save is not part of the selection. Its index becomes -1 and the value
    // is dropped, and reply 2 then fills byte 0.
    if (command.id == PatchCommandId::patchSave)
        --index;
    uint32_t pos = p0;
    const uint8_t value = response.fetchByte(pos);
    if (index >= 0 && static_cast<size_t>(index) < 3)
        command.scratch.bytes[static_cast<size_t>(index)] = value;

    // Earlier replies only store their byte. The patch is selected once the last one has completed
    // the command.
    if (command.state.load() != CommandState::Completed)
        return;
    selectPatch(selectionNumber(command));
    if (command.id == PatchCommandId::patchSelectionListen)
    {
        // Re-armed, so the next bank select starts a new round.
        command.state = CommandState::Idle;
        // With the index back at 0, the next reply fills byte 0 again. Without this a second round
        // would find no place for its values.
        command.responseIndex = 0;
    }
}

void QV::handleWriteReply(Command& command)
{
    // The result is not needed, because a refusal shows in the state read next.
    checkStatusReply(command);
    const CommandState state = command.state.load();
    if (state == CommandState::Error)
    {
        // Refused after "Disable Audio" went through: the pedal must not stay silent.
        if (command.responseIndex >= 2)
            enqueueRequest(makeRequest(QVCommandId::enableAudio));
        return;
    }
    if (state == CommandState::Completed)
    {
        // Moved off this thread, and the listeners are told only after the usage has been counted
        // again.
        runInBackground(
            [this]
            {
                refreshEffectUsage(false);
                callAsync([](QuorvelDeviceDelegate*& listener) { listener->patchListChanged(); });
            });
        return;
    }
    // Without option one patch is written, and its data goes out after reply 1 only. With option
    // set, many patches are written, and each further reply brings the next one.
    if (state != CommandState::Processing || (command.responseIndex != 1 && !command.option))
        return;

    std::lock_guard<std::mutex> guard(patchLock);
    // With option set, the counter grows on each pass, so patches that are not pending are passed
    // over once. The first number without a record ends the run.
    for (;;)
    {
        const int wanted = command.option ? command.counter : command.scratch.number;
        if (command.option)
            ++command.counter;
        auto it = std::find_if(patches.begin(), patches.end(),
                               [wanted](const PatchRecord& p) { return p.number == wanted; });
        if (it == patches.end())
        {
            // Both indexes move to the third step, so the next message is "Enable Audio" and no
            // patch data goes out.
            command.responseIndex = 2;
            command.sendIndex = 2;
            return;
        }
        if (!it->pendingWrite)
        {
            if (command.option)
                continue;
            // A single patch that is not pending has nothing to send: finish with "Enable Audio".
            command.responseIndex = 2;
            command.sendIndex = 2;
            return;
        }
        // Step 2 here means that the last patch has been answered. Going back one step sends the
        // data message again with another patch. For pending patches 4 and 5, reply 1 sends 4, the
        // next reply steps back and sends 5, and the one after finds no 6 and moves on.
        if (command.option && command.sendIndex == 2)
        {
            command.responseIndex -= 1;
            command.sendIndex = 1;
        }
        sendNextPatchData(command, *it);
        return;
    }
}

//==============================================================================
void QV::handleParameterMessage(Command&, const SysExMessage& response, uint32_t p0)
{
    // The patch changes under one hold of patchLock: the modified check sees it before or
    // after, never half-changed.
    const auto handling = handlingPedalMessage();

    uint32_t pos = p0;
    // Only messages of origin 0 store a slot value and reach the notification at the end. The
    // fields come in this fixed order.
    const uint8_t origin = response.fetchByte(pos);
    const uint8_t unit = response.fetchByte(pos);
    const uint8_t param = response.fetchByte(pos);
    const uint32_t value = response.fetch_UINT32_L7(pos);
    const auto signedValue = static_cast<int32_t>(value);

    // Stays 0 when there is nothing to announce at the end. Otherwise the job key there adds code
    // * 256 + unit, and as a unit is below 256, two units do not share a job.
    int code = 0;
    std::unique_lock<std::mutex> guard(patchLock);
    PatchRecord* patch = getEditingPatch();
    // A batch's read-back takes the pedal's own edit of a patch since its write as the
    // pedal's to keep; a global setting edits no patch.
    if (unit != getPatchCommonUnit() || param <= 1 || (param >= 57 && param <= 61))
        editedOnPedal.insert(editingPatchIndex.load());

    if (unit == getPatchCommonUnit())
    {
        switch (param)
        {
        case 0:
            if (patch != nullptr)
                patch->patchParams[7] = signedValue;
            code = QuorvelDeviceDelegate::patchLevelChanged;
            break;
        // The message carries only the first position of the footswitch window; the other four
        // follow from it. Value 4 fills patchParams[8] to [12] with 4 to 8, each kept within one
        // byte.
        case 1:
            if (patch != nullptr)
                for (int i = 0; i < 5; ++i)
                    patch->patchParams[static_cast<size_t>(8 + i)] =
                        static_cast<int32_t>((value + static_cast<uint32_t>(i)) & 0xFF);
            code = QuorvelDeviceDelegate::patchCommonParam1Changed;
            break;
        // A tempo with origin 1 is not stored, and since only origin 0 is announced at the end, it
        // is not announced either.
        case 2:
            if (origin != 1)
                storeGlobalSetting(2, signedValue);
            code = QuorvelDeviceDelegate::tempoChanged;
            break;
        case 10:
        case 11:
            storeGlobalSetting(param, signedValue);
            code = QuorvelDeviceDelegate::globalSetting10To80Changed;
            break;
        case 15:
            storeGlobalSetting(param, signedValue);
            code = QuorvelDeviceDelegate::globalSetting15Changed;
            break;
        // Announced like 10 and 11, but its value is not stored here.
        case 80:
            code = QuorvelDeviceDelegate::globalSetting10To80Changed;
            break;
        // Announced directly and not through code, so these pass whatever their origin is and are
        // not merged as a burst.
        case 12:
        case 13:
        case 14:
        case 16:
        case 17:
        case 18:
        case 19:
            storeGlobalSetting(param, signedValue);
            callAsync([](QuorvelDeviceDelegate*& listener)
                      { listener->deviceModeChanged(QuorvelDeviceDelegate::tunerData); });
            break;
        // Stored in patchParams[20] to [24], so 59 goes to [22]. No code is set, and the listeners
        // are not told.
        case 57:
        case 58:
        case 59:
        case 60:
        case 61:
            if (patch != nullptr)
                patch->patchParams[static_cast<size_t>(20 + param - 57)] = signedValue;
            break;
        case 90:
        case 91:
        case 92:
            storeGlobalSetting(param, signedValue);
            code = QuorvelDeviceDelegate::globalSettings90To92Changed;
            break;
        case 93:
        case 94:
        case 95:
        case 96:
        case 97:
            storeGlobalSetting(param, signedValue);
            code = QuorvelDeviceDelegate::globalSettings93To97Changed;
            break;
        default:
            storeGlobalSetting(param, signedValue); // the cached ones keep it, the rest are ignored
            break;
        }
    }
    else if (isNewerGeneration() && unit == 90)
    {
        if (patch != nullptr)
        {
            // param is a position in the chain here. A slot can fill two positions: when param is
            // not the slot's own position, it is the second one, which has an on state of its own.
            const uint8_t slot = getSlotAtPosition(param);
            if (slot < patch->slots.size())
            {
                if (getSlotPosition(slot) == param)
                    patch->slots[slot].on = value != 0;
                else
                    patch->slots[slot].onSecond = value != 0;
            }
        }
    }
    else if (unit == getNameUnit())
    {
        if (patch != nullptr)
        {
            const char character = static_cast<char>(value & 0xFF);
            // param is the place of the character in the name. One past the end is appended, so
            // with 8 characters stored, place 10 still lands at index 8.
            if (param < patch->name.size())
                patch->name[param] = character;
            else
                patch->name.push_back(character);
        }
        callAsync([](QuorvelDeviceDelegate*& listener) { listener->patchListChanged(); });
        code = QuorvelDeviceDelegate::patchNameCharChanged;
    }
    else if (patch != nullptr)
    {
        const uint8_t slot = getSlotAtPosition(unit);
        // slot and unit index different lists, so both have to be checked before either is used.
        const bool hasSlot = slot < patch->slots.size() && unit < patch->effectIds.size();
        if (param == 0)
        {
            // Positions past the pedal's slots (or any while not connected) count as marked.
            const int limit = getMaxEffectSlots();
            const bool marked =
                unit >= limit || ((static_cast<uint32_t>(patch->patchParams[6]) >> unit) & 1u) != 0;
            // For a marked position the value is not looked at: each message flips the on state,
            // and nothing is announced.
            if (marked)
            {
                if (hasSlot)
                    patch->slots[slot].on = !patch->slots[slot].on;
            }
            else
            {
                if (hasSlot)
                {
                    // A continuation is the second half of the effect before it, so its switch
                    // must not change the state of the first half.
                    if (patch->effectIds[unit] == PatchRecord::continuationId)
                        patch->slots[slot].onSecond = value != 0;
                    else
                        patch->slots[slot].on = value != 0;
                }
                requestDisplayParams(unit, true, 0);
                code = QuorvelDeviceDelegate::slotSwitched;
            }
        }
        else if (param >= 2)
        {
            // Values start at parameter 2, the reverse of the + 2 in setSlotParameter: parameter 5
            // is params[3]. Parameter 1 matches neither branch, so nothing is stored for it here.
            const size_t index = static_cast<size_t>(param - 2);
            if (hasSlot && index < patch->slots[slot].params.size())
            {
                // Another origin leaves the stored value alone. For an edit made here,
                // setSlotParameter has already stored its own value before sending.
                if (origin == 0)
                    patch->slots[slot].params[index] = signedValue;
                requestDisplayParams(unit, true, 0);
            }
            code = QuorvelDeviceDelegate::slotParameterChanged;
        }
    }

    // Nothing below touches the patch, so the lock is released before the notification is queued.
    guard.unlock();

    // Behind the refresh above on the worker; of a burst of one kind for one unit only the
    // newest waits, and the listeners read the values when it reaches them.
    if (code != 0 && origin == 0)
        runInOrder(
            [this, code, unit]
            {
                // The display text of the new value is fetched first, so the listeners find it
                // ready when they are told.
                if (code == QuorvelDeviceDelegate::slotParameterChanged)
                    requestDisplayParams(unit, false, 0);
                callAsync([code](QuorvelDeviceDelegate*& listener) { listener->deviceDataChanged(code); });
            },
            pedalChangeJob + code * 256 + unit);
}

bool QV::prepareParameterRequest(Command& command)
{
    // Copies the edit into scratch, from which each step of the command is built. Byte 5 records
    // whether a window select was asked for.
    if (const auto& edit = command.startEdit)
    {
        command.scratch.bytes[0] = edit->select;
        command.scratch.bytes[1] = edit->unit;
        command.scratch.bytes[2] = edit->param;
        command.scratch.bytes[5] = edit->select != 0xFF ? 1 : 0;
        command.scratch.number = edit->value;
    }

    // Without a window select the first step is skipped, and the edit itself is the only message.
    // Otherwise step 0 selects the window and step 1 sends the edit.
    if (command.sendIndex == 0 && command.scratch.bytes[5] == 0)
        command.sendIndex = 1;

    uint8_t unit = 0, param = 0;
    uint32_t value = 0;
    if (command.sendIndex == 1)
    {
        unit = command.scratch.bytes[1];
        param = command.scratch.bytes[2];
        value = static_cast<uint32_t>(command.scratch.number);
    }
    else
    {
        // First show the window that holds the slot, so the pedal's screen follows the edit.
        unit = getPatchCommonUnit();
        param = 1;
        value = command.scratch.bytes[0];
    }
    CommandRequest& request = command.request;
    // The request is used for both steps, so the values of the window select must not remain when
    // the edit is built.
    request.data.clear();
    request.parameter.clear();
    std::fill(std::begin(request.rawParams), std::end(request.rawParams), 0);
    request.rawParams[0] = 0;
    request.rawParams[1] = unit;
    request.rawParams[2] = param;
    // The same low-first 7-bit split as in fillValueParams, which lays out rawParams in the same
    // way.
    for (int i = 0; i < 5; ++i)
        request.rawParams[3 + i] = static_cast<uint8_t>((value >> (7 * i)) & 0x7F);
    return true;
}

void QV::handleEditBufferReply(Command&, const SysExMessage& response, uint32_t p0, bool fromListener)
{
    uint32_t pos = p0;
    const uint8_t flag = response.fetchByte(pos);
    // Read only to move pos on to the packed patch data.
    response.fetch_UINT16_L7(pos);

    const auto handling = handlingPedalMessage();
    // A buffer the pedal reports as its stored patch is the snapshot too, taken under the
    // same hold as the patch, so the modified check always compares a pair.
    if (!parseIntoPatchList(
            response, pos, [this] { return getEditingPatch(); }, !fromListener && flag != 0))
        return;
    // An answer to an edit from here. The display values, the usage and the notification follow in
    // that order on a background thread, because the first of them waits for the pedal.
    if (!fromListener)
    {
        runInBackground(
            [this]
            {
                requestDisplayParams(255, false, 50);
                refreshEffectUsage(false);
                call([](QuorvelDeviceDelegate*& listener) { listener->editingPatchChanged(); });
            });
        return;
    }
    runInBackground(
        [this, flag]
        {
            requestDisplayParams(255, false, 0);
            // The flag works differently for the two callers: an answer with the flag set has
            // already become the snapshot above, while a message the pedal sent by itself leads to
            // a revert here, before the listeners are told.
            if (flag != 0)
                revertEditingPatch();
            refreshEffectUsage(false);
            callAsync([](QuorvelDeviceDelegate*& listener)
                      { listener->deviceDataChanged(QuorvelDeviceDelegate::allDisplayParamsRefreshed); });
        });
}
