// SPDX-License-Identifier: GPL-3.0-or-later
// Messages the pedal sends by itself (and a few replies of the same family): lock and
// mode changes, impulse-response slots, song names, tap mode, power-down, the reconnect
// request, the preselected patch and the pedal's offer to hand over a file.
//
// This runs on the MIDI input thread inside the command queue's dispatch, so it never
// waits for another device command here: anything that needs a reply runs on a
// detached thread.
#include "device/QV.h"

#include "device/EffectRegistry.h"
#include "device/QVCommandIds.h"
#include "devicelink/DebugLog.h"

#include <stdexcept>
#include <thread>

namespace
{
namespace Id
{
// Decodes one pedal message per call: handleListenerCommand picks the matched reply, switches on
// the command id, and then updates stored state, notifies the delegates or starts follow-up work.
// Song names, impulse-response slots and looper data are first built in locals and then stored
// under listenerDataLock. The getters at the end take the same lock and return copies, so a reader
// does not see a half-filled list. Requests that must wait for the pedal are handed to background
// jobs with everything they need copied in, because the command and its reply may be gone when the
// job runs.
constexpr uint64_t disableUiListener = 0x640E1;
constexpr uint64_t enableUiListener = 0x640F1;
constexpr uint64_t enterAsyncListener = 0xF00034;
constexpr uint64_t exitAsyncListener = 0xF00035;
constexpr uint64_t scanParamInfoListener = 0xF00033;
constexpr uint64_t songlistNameSet = 0xF00036;
constexpr uint64_t irInfoListener = 0xF1001A;
constexpr uint64_t advancedIrInfoListener = 0xF10043;
constexpr uint64_t enterTapMode = 0xF00024;
constexpr uint64_t exitTapMode = 0xF00025;
constexpr uint64_t reconnectHw = 0xF0002A;
constexpr uint64_t rhythmLooperInfo = 0xF0002B;
constexpr uint64_t powerdownListener = 0xF0002C;
constexpr uint64_t powerdownDone = 0xF0002D;
constexpr uint64_t preselectPatch = 0xF00030;
constexpr uint64_t fileOpen = 0xF06020;
constexpr uint64_t updaterDoneListener = 0x2F0642F;
constexpr uint64_t respondenceSend = 0xF00032;
} // namespace Id

// Effect id of slot 0. Slot i has this id plus i, so slot 3 is found in the effect registry as
// 0x1B000013.
constexpr uint32_t firstImpulseResponseId = 0x1B000010;
// Every name takes exactly this many bytes in the reply. The length check and the read in
// readImpulseResponseSlots both have to use it, or the later names shift.
constexpr uint32_t irNameLength = 9;
constexpr uint32_t pedalFileNameLength = 12;
/** The module parameter scan walks every installed module; it takes far longer than a
    single exchange. */
constexpr int paramScanTimeoutMs = 30000;

// responseIndex counts from one, so 1 picks responses[0]. Zero or a count past the list gives
// nullptr, which handleListenerCommand takes as nothing to do.
const SysExMessage* matchedReply(const Command& command)
{
    if (command.responseIndex <= 0 || command.responseIndex > static_cast<int>(command.responses.size()))
        return nullptr;
    return &command.responses[static_cast<size_t>(command.responseIndex - 1)];
}

/** Runs a device request on a thread of its own and drops whatever goes wrong. */
void runDetached(QV& device, CommandRequest request)
{
    // The request is copied into the job because the caller's local is gone by the time it runs.
    // The device is held by reference and has to outlive the job.
    device.runInBackground(
        [&device, request]
        {
            try
            {
                device.executeAndWait(request);
            }
            catch (const std::exception& e)
            {
                debugLog("%s", e.what());
            }
        });
}
} // namespace

// Returns true once an arrived reply has been dealt with, also for an id without a case or an
// index that matches no reply. False means that no reply had arrived yet or that decoding threw.
// Standard exceptions are logged here and do not reach the dispatch code.
bool QV::handleListenerCommand(Command& command, bool responseArrived)
{
    if (!responseArrived)
        return false;

    try
    {
        const SysExMessage* response = matchedReply(command);
        if (response == nullptr)
            return true;
        const auto p0 = static_cast<uint32_t>(response->getPayloadPosition());

        switch (command.id)
        {
        case Id::disableUiListener:
        case Id::enableUiListener:
        {
            const int state = command.id == Id::disableUiListener ? QuorvelDeviceDelegate::uiLocked
                                                                  : QuorvelDeviceDelegate::uiUnlocked;
            // The state is captured by value because the notification may run after this function
            // has returned.
            callAsync([state](QuorvelDeviceDelegate*& listener) { listener->hardwareUiLockChanged(state); });
            break;
        }
        case Id::enterAsyncListener:
        case Id::exitAsyncListener:
        {
            // The pedal waits for a plain "done" status before it goes on.
            CommandRequest answer;
            answer.commandId = Id::respondenceSend;
            // An enter and an exit can follow each other closely and their answers look the same,
            // so merging is switched off: each message needs its own answer. The answer is queued,
            // not awaited.
            answer.noCoalesce = true;
            enqueueRequest(answer);
            const int state = command.id == Id::enterAsyncListener ? QuorvelDeviceDelegate::uiLocked
                                                                   : QuorvelDeviceDelegate::uiUnlocked;
            call([state](QuorvelDeviceDelegate*& listener) { listener->hardwareUiLockChanged(state); });
            break;
        }
        case Id::scanParamInfoListener:
        {
            CommandRequest scan;
            scan.commandId = QVCommandId::fxParamInfo;
            scan.timeoutMs = paramScanTimeoutMs;
            runDetached(*this, scan);
            break;
        }
        case Id::songlistNameSet:
            callAsync([](QuorvelDeviceDelegate*& listener)
                      { listener->deviceDataChanged(QuorvelDeviceDelegate::songListNamesSet); });
            break;
        case QVCommandId::songlistNameRequest:
            readSongNames(*response, p0);
            break;
        case QVCommandId::irInfoRequest:
        case Id::irInfoListener:
            // Seven mask words of 32 bits cover 224 slots; the advanced form below has 16 words
            // for 512 slots. The rest of the layout is the same, so both share one reader.
            readImpulseResponseSlots(*response, p0, 7);
            break;
        case QVCommandId::advancedIrInfoRequest:
        case Id::advancedIrInfoListener:
            readImpulseResponseSlots(*response, p0, 16);
            break;
        case Id::enterTapMode:
        case Id::exitTapMode:
        {
            const int mode = command.id == Id::enterTapMode ? QuorvelDeviceDelegate::tapModeEntered
                                                            : QuorvelDeviceDelegate::tapModeLeft;
            callAsync([mode](QuorvelDeviceDelegate*& listener) { listener->deviceModeChanged(mode); });
            break;
        }
        case Id::reconnectHw:
            startReconnect();
            break;
        case Id::rhythmLooperInfo:
            readRhythmLooperInfo(*response, p0);
            break;
        case Id::powerdownListener:
            acknowledgePowerdownAsync();
            break;
        case Id::preselectPatch:
        {
            uint32_t pos = p0;
            // The three fields have to be read in this order, as each fetch moves pos on to the
            // next. With 100 patches per group and 10 per bank, group 1, bank 2, patch 3 becomes
            // 123.
            const uint32_t group = response->fetch_UINT16_L7(pos);
            const uint32_t bank = response->fetch_UINT16_L7(pos);
            const uint32_t patch = response->fetch_UINT16_L7(pos);
            const PatchNumbering numbering = getPatchNumbering();
            preselectedPatch =
                static_cast<int>(group * numbering.patchesPerGroup + bank * numbering.patchesPerBank + patch);
            callAsync([](QuorvelDeviceDelegate*& listener)
                      { listener->deviceDataChanged(QuorvelDeviceDelegate::patchPreselected); });
            break;
        }
        case Id::fileOpen:
            startDeviceFileReceive(*response);
            break;
        case Id::updaterDoneListener:
            announceFirmwareProgress(QuorvelDeviceDelegate::firmwareDone, 1.0f);
            break;
        default:
            break;
        }
    }
    catch (const std::exception& e)
    {
        debugLog("Error processing command %s : %s", command.name.c_str(), e.what());
        return false;
    }
    return true;
}

// The reply holds a flag, the first and last song number and one name length shared by all names,
// followed by the names. The list is decoded before the lock is taken, so a read that throws
// leaves the stored list as it was.
void QV::readSongNames(const SysExMessage& response, uint32_t p0)
{
    uint32_t pos = p0;
    const bool flag = response.fetchByte(pos) != 0;
    const uint32_t first = response.fetch_UINT16_L7(pos);
    const uint32_t last = response.fetch_UINT16_L7(pos);
    const uint8_t length = response.fetchByte(pos);

    std::vector<SongName> names;
    // last is inclusive: 5 to 7 gives three entries, and a last below first gives none. The
    // counter is wider than the 16-bit limit, so it can pass it and end the loop.
    for (uint32_t number = first; number <= last; ++number)
    {
        SongName entry;
        entry.number = static_cast<int16_t>(number);
        entry.name = response.fetch_STRING(pos, length);
        names.push_back(std::move(entry));
    }

    std::lock_guard<std::mutex> guard(listenerDataLock);
    songListFlag = flag;
    songNameLength = length;
    songNames = std::move(names);
}

// Reads a flag, the slot count, the factory count, maskWords mask words and then the names. Names
// whose mask bit is set also go to the effect registry, so the effect list shows them.
void QV::readImpulseResponseSlots(const SysExMessage& response, uint32_t p0, int maskWords)
{
    uint32_t pos = p0;
    response.fetchByte(pos); // flag
    // The count is two 7-bit digits, low digit first: bytes 5 and 2 give 5 + 2 * 128 = 261. It is
    // read by offset, so pos is set past it by hand on the next line.
    const uint32_t count = response.getByte(p0 + 1) + 128u * response.getByte(p0 + 2);
    pos = p0 + 3;
    const int factoryCount = static_cast<int>(response.fetch_UINT16_L7(pos));
    std::vector<uint32_t> masks;
    for (int k = 0; k < maskWords; ++k)
        masks.push_back(response.fetch_UINT32_L7(pos));

    std::vector<IrSlotInfo> slots;
    std::vector<std::pair<uint32_t, std::string>> renames;
    for (uint32_t i = 0; i < count; ++i)
    {
        // A name that would run past the message is not read. pos stays where it is, so every
        // later turn is skipped too and the stored list ends up shorter than count.
        if (static_cast<size_t>(pos) + irNameLength > response.bytes.size())
            continue;
        std::string name = response.fetch_STRING(pos, irNameLength);
        // Slot 37 is bit 5 of word 1. A slot beyond the mask words gets a mask of 0 and so is not
        // renamed.
        const size_t word = i / 32;
        const uint32_t mask = word < masks.size() ? masks[word] : 0;
        if ((mask & (1u << (i % 32))) != 0)
            renames.emplace_back(firstImpulseResponseId + i, name);
        // The entry keeps the whole 32-slot mask word, not just its own bit. The name is moved
        // from here, so the copy for renames has to be made before.
        slots.push_back({mask, std::move(name)});
    }

    {
        std::lock_guard<std::mutex> guard(listenerDataLock);
        irSlots = std::move(slots);
        factoryIrCount = factoryCount;
    }
    {
        // The two locks are taken one after the other and not nested, so no lock order arises
        // between them. Ids without a local effect record are skipped.
        std::lock_guard<std::mutex> guard(EffectRegistry::getMutex());
        for (const auto& [effectId, name] : renames)
            if (EffectRecord* record = effects.findLocal(effectId))
                record->name = name;
    }
    callAsync([](QuorvelDeviceDelegate*& listener) { listener->impulseResponsesChanged(); });
}

void QV::readRhythmLooperInfo(const SysExMessage& response, uint32_t p0)
{
    uint32_t pos = p0;
    RhythmLooperInfo info;
    for (auto& byte : info.bytes)
        byte = response.fetchByte(pos);
    info.mode = response.fetchByte(pos);
    info.value = static_cast<uint16_t>(response.fetch_UINT16_L7(pos));
    info.last = response.fetchByte(pos);
    {
        std::lock_guard<std::mutex> guard(listenerDataLock);
        rhythmLooperInfo = info;
    }
    callAsync([](QuorvelDeviceDelegate*& listener) { listener->rhythmLooperInfoReceived(); });
}

void QV::startReconnect()
{
    runInBackground(
        [this]
        {
            disconnect();
            reset();
            // Whatever muted the notifications before, the reconnect must be heard.
            ThreadSafeBroadcaster<QuorvelDeviceDelegate*>::setEnabled(true);
        });
}

void QV::startDeviceFileReceive(const SysExMessage& response)
{
    // Reading starts at the fixed byte 5, not at the payload position the other readers use. The
    // second number is fetched only to bring pos to the file name.
    uint32_t pos = 5;
    DeviceFileTask task;
    task.value = response.fetch_UINT32_L7(pos);
    response.fetch_UINT32_L7(pos); // not used
    task.fileName = response.fetch_STRING(pos, pedalFileNameLength);
    runInBackground([this, task] { receiveDeviceFile(task); });
}

// Sent through runDetached because the request waits for an answer, which the input thread must
// not do. A failure is only logged.
void QV::acknowledgePowerdownAsync()
{
    CommandRequest done;
    done.commandId = Id::powerdownDone;
    runDetached(*this, done);
}

//==============================================================================
std::vector<std::string> QV::getImpulseResponseSlots() const
{
    std::lock_guard<std::mutex> guard(listenerDataLock);
    std::vector<std::string> names;
    names.reserve(irSlots.size());
    // Only names at the end of a reply can be dropped, so entry i here still belongs to effect id
    // firstImpulseResponseId + i.
    for (const auto& slot : irSlots)
        names.push_back(slot.name);
    return names;
}

std::vector<IrSlotInfo> QV::getIrSlots() const
{
    std::lock_guard<std::mutex> guard(listenerDataLock);
    return irSlots;
}

int QV::getFactoryIrCount() const
{
    std::lock_guard<std::mutex> guard(listenerDataLock);
    return factoryIrCount;
}

std::vector<QV::SongName> QV::getSongNames() const
{
    std::lock_guard<std::mutex> guard(listenerDataLock);
    return songNames;
}

bool QV::getSongListFlag() const
{
    std::lock_guard<std::mutex> guard(listenerDataLock);
    return songListFlag;
}

uint8_t QV::getSongNameLength() const
{
    // Flag, length and names are stored in one hold, but each getter locks for itself. Two calls
    // in a row may therefore come from different song list messages.
    std::lock_guard<std::mutex> guard(listenerDataLock);
    return songNameLength;
}

QV::RhythmLooperInfo QV::getRhythmLooperInfo() const
{
    std::lock_guard<std::mutex> guard(listenerDataLock);
    return rhythmLooperInfo;
}
