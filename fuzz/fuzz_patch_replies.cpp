// SPDX-License-Identifier: GPL-3.0-or-later
// The pedal's patch replies and patch messages (numbering, dumps, loads, selections,
// parameter changes, edit-buffer dumps), fed in sequence to one connected device through
// its real MIDI input, mixed with requests of the device and things done on the pedal,
// so that state left by one message meets the next and replies race background work.
// Input: a sequence of records, each an operation byte, a length byte and that many
// argument bytes:
//   0 a message from the pedal (7D 00 6E, then the argument bytes)
//   1 an edit-buffer dump of the pedal's buffer: flag, then changes (offset hi, lo, value)
//   2 a patch dump of a pedal slot: number, then changes as above
//   3 a request of the device or a patch picked in the editor (which, patch number,
//     bit 0 of the third: the pedal leaves the request unanswered)
//   4 something done on the pedal (select, knob, switch, setting, preselect)
//   5 wait until the pedal has sent what it queued
//   6 a bank or program change (CC 0, CC 32, program)
//   7 a parameter change: origin, unit, parameter, four value bytes
// Each input starts from the patch list, numbering and editing patch as connected.
#include "FuzzPedalSession.h"

#include "device/PatchCommandIds.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace
{
using namespace quorvel::simpedal;

struct Baseline
{
    std::vector<PatchRecord> patches;
    int editingPatchIndex = -1;
    uint16_t patchCount = 0, patchDataSize = 0;
    PatchNumbering numbering;
    bool editMode = false;

    void take(QV& d)
    {
        numbering = d.getPatchNumbering();
        std::lock_guard<std::mutex> guard(d.patchLock);
        patches = d.patches;
        editingPatchIndex = d.editingPatchIndex;
        patchCount = d.patchCount;
        patchDataSize = d.patchDataSize;
        editMode = d.editMode;
    }

    void restore(QV& d) const
    {
        d.setPatchNumbering(numbering);
        std::lock_guard<std::mutex> guard(d.patchLock);
        d.patches = patches;
        d.editingPatchIndex = editingPatchIndex;
        d.patchCount = patchCount;
        d.patchDataSize = patchDataSize;
        d.editMode = editMode;
        d.editingPatchSnapshot =
            editingPatchIndex >= 0 && static_cast<size_t>(editingPatchIndex) < patches.size()
                ? patches[static_cast<size_t>(editingPatchIndex)]
                : PatchRecord();
    }
};

/** The pedal's patch data, padded to the transfer size, with the input's changes. */
std::vector<uint8_t> changedData(std::vector<uint8_t> data, size_t size, const uint8_t* changes,
                                 size_t length)
{
    data.resize(size, 0);
    for (size_t i = 0; i + 3 <= length && !data.empty(); i += 3)
        data[(static_cast<size_t>(changes[i]) << 8 | changes[i + 1]) % data.size()] = changes[i + 2];
    return data;
}

void appendTransfer(std::vector<uint8_t>& message, const std::vector<uint8_t>& data)
{
    const auto packed = pack7(data);
    message.insert(message.end(), packed.begin(), packed.end());
    appendUInt32L7(message, pedalCrc32(data));
}

void requestFromDevice(FuzzPedalSession& session, const uint8_t* arg, size_t length)
{
    QV& device = session.device;
    const uint8_t which = length > 0 ? arg[0] % 6 : 0;
    const int count = std::max<int>(1, session.pedal->getConfig().patchCount);
    const int number = length > 1 ? arg[1] % count : 0;
    const bool unanswered = length > 2 && (arg[2] & 1) != 0;
    static const uint64_t ids[] = {PatchCommandId::patchInfo,         PatchCommandId::patchLoad,
                                   PatchCommandId::patchGetSelected,  PatchCommandId::fxEditPatchDump,
                                   PatchCommandId::patchSelectEditor, 0};
    static const uint8_t requestBytes[] = {0x44, 0x46, 0x33, 0x64, 0xB0, 0};

    if (which == 5)
    {
        // What the editor does when a patch is picked: on a thread of its own.
        PatchRecord patch;
        {
            std::lock_guard<std::mutex> guard(device.patchLock);
            auto it = std::find_if(device.patches.begin(), device.patches.end(),
                                   [number](const PatchRecord& p) { return p.number == number; });
            if (it == device.patches.end())
                return;
            patch = *it;
        }
        device.selectEditingPatchAsync(patch, false, (number & 1) != 0);
        return;
    }
    if (unanswered && ids[which] != PatchCommandId::patchSelectEditor)
        session.pedal->addFault(
            {{0x7D, 0x00, 0x6E, requestBytes[which]}, SimulatedPedal::FaultKind::noReply, 0, 1});

    CommandRequest request;
    request.commandId = ids[which];
    request.timeoutMs = 2000;
    if (ids[which] == PatchCommandId::patchLoad)
    {
        const PatchNumbering numbering = device.getPatchNumbering();
        const int perGroup = std::max<int>(1, numbering.patchesPerGroup);
        const int perBank = std::max<int>(1, numbering.patchesPerBank);
        const int values[3] = {number / perGroup, (number % perGroup) / perBank,
                               (number % perGroup) % perBank};
        for (int k = 0; k < 3; ++k)
        {
            request.rawParams[2 * k] = static_cast<uint8_t>(values[k] & 0x7F);
            request.rawParams[2 * k + 1] = static_cast<uint8_t>((values[k] >> 7) & 0x7F);
        }
    }
    else if (ids[which] == PatchCommandId::patchSelectEditor)
    {
        if (Command* command = device.getCommandManager().findCommand(ids[which]))
            command->request.size = number;
    }
    device.enqueueRequest(request);
}

void actOnPedal(FuzzPedalSession& session, const uint8_t* arg, size_t length)
{
    if (length < 2)
        return;
    SimulatedPedal& pedal = *session.pedal;
    const int count = std::max<int>(1, pedal.getConfig().patchCount);
    const uint8_t a = arg[1], b = length > 2 ? arg[2] : 0, c = length > 3 ? arg[3] : 0;
    switch (arg[0] % 5)
    {
    case 0:
        pedal.selectPatchOnPedal(a % count);
        break;
    case 1:
        pedal.turnKnobOnPedal(a % 12, b % 19, c);
        break;
    case 2:
        pedal.switchEffectOnPedal(a % 12, (b & 1) != 0);
        break;
    case 3:
        pedal.changeSettingOnPedal(a % 100, b);
        break;
    default:
        pedal.announcePreselectedPatch(a % count);
        break;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzPedalSession& session = FuzzPedalSession::get();
    QV& device = session.device;
    static Baseline baseline = []
    {
        Baseline b;
        b.take(FuzzPedalSession::get().device);
        return b;
    }();
    baseline.restore(device);
    const SimulatedPedal::Config config = session.pedal->getConfig();

    size_t pos = 0;
    while (pos + 2 <= size)
    {
        const uint8_t op = data[pos] % 8;
        const size_t length = std::min<size_t>(data[pos + 1], size - pos - 2);
        const uint8_t* arg = data + pos + 2;
        pos += 2 + length;
        switch (op)
        {
        case 0:
        {
            std::vector<uint8_t> body{0x7D, 0x00, 0x6E};
            body.insert(body.end(), arg, arg + length);
            session.sendFromPedal(body);
            break;
        }
        case 1:
        {
            if (length == 0)
                break;
            std::vector<uint8_t> body{0x7D, 0x00, 0x6E, 0x64, 0x12, static_cast<uint8_t>(arg[0] & 0x7F)};
            appendUInt16L7(body, config.patchDataSize);
            appendTransfer(
                body, changedData(session.pedal->getEditBuffer(), config.patchDataSize, arg + 1, length - 1));
            session.sendFromPedal(body);
            break;
        }
        case 2:
        {
            if (length == 0)
                break;
            const int number = arg[0] % std::max<int>(1, config.patchCount);
            const int perGroup = std::max<int>(1, config.patchesPerGroup);
            const int perBank = std::max<int>(1, config.patchesPerBank);
            std::vector<uint8_t> body{0x7D, 0x00, 0x6E, 0x45};
            appendUInt16L7(body, static_cast<uint32_t>(number / perGroup));
            appendUInt16L7(body, static_cast<uint32_t>((number % perGroup) / perBank));
            appendUInt16L7(body, static_cast<uint32_t>((number % perGroup) % perBank));
            appendUInt16L7(body, config.patchDataSize);
            appendTransfer(body, changedData(session.pedal->getPatchSlot(number), config.patchDataSize,
                                             arg + 1, length - 1));
            session.sendFromPedal(body);
            break;
        }
        case 3:
            requestFromDevice(session, arg, length);
            break;
        case 4:
            actOnPedal(session, arg, length);
            break;
        case 5:
            session.pedal->waitUntilIdle(5000);
            break;
        case 6:
        {
            if (length < 2)
                break;
            const uint8_t value = arg[1] & 0x7F;
            const int kind = arg[0] % 3;
            session.pedal->sendUnsolicited(
                kind == 2 ? std::vector<uint8_t>{0xC0, value}
                          : std::vector<uint8_t>{0xB0, kind == 0 ? uint8_t{0x00} : uint8_t{0x20}, value});
            break;
        }
        case 7:
        {
            if (length < 7)
                break;
            std::vector<uint8_t> body{0x7D, 0x00, 0x6E, 0x64, 0x03, arg[0], arg[1], arg[2]};
            uint32_t value = 0;
            for (int i = 0; i < 4; ++i)
                value = value << 8 | arg[3 + i];
            appendUInt32L7(body, value);
            session.sendFromPedal(body);
            break;
        }
        }
    }
    session.settle();
    return 0;
}
