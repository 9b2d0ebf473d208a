// SPDX-License-Identifier: GPL-3.0-or-later
// Replies of the pedal, well-formed or not, through the effect reply handler: product
// figures, parameter ranges, global data, edit buffer and display texts. Input: one byte
// choosing the command, one choosing the reply pattern and the command's switches, then
// the SysEx body.
#include "device/QV.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace
{
const uint64_t targets[] = {0x6411, 0x6404, 0x640A, 0x6413, 0x6402};

void prepareEditingPatch(QV& device)
{
    std::lock_guard<std::mutex> guard(device.patchLock);
    if (device.patches.empty())
    {
        PatchRecord patch;
        patch.number = 0;
        for (int i = 0; i < 4; ++i)
        {
            SlotRecord slot;
            slot.effectId = 0x01000010 + i;
            slot.wide = i == 2;
            slot.params.assign(19, 0);
            patch.slots.push_back(slot);
            patch.effectIds.push_back(slot.effectId);
            if (slot.wide)
                patch.effectIds.push_back(PatchRecord::continuationId);
        }
        patch.positionCount = static_cast<uint32_t>(patch.effectIds.size());
        patch.patchParams[5] = 2;
        device.patches.push_back(patch);
    }
    device.editingPatchIndex = 0;
    device.lastSelectedPatch = 0;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    QV& device = QV::getInstance();
    prepareEditingPatch(device);
    Command* command = device.getCommandManager().findCommand(targets[data[0] % 5]);
    if (command == nullptr || command->responses.empty())
        return 0;

    const size_t k = (data[1] & 0x0F) % command->responses.size();
    const auto message = juce::MidiMessage::createSysExMessage(data + 2, static_cast<int>(size - 2));
    if (!command->responses[k].matchAndCapture(message))
        return 0;

    command->option = (data[1] & 0x40) != 0;
    command->responseIndex = static_cast<int32_t>(k + 1);
    command->sendIndex = static_cast<int32_t>(k + 1);
    command->state = (data[1] & 0x80) != 0 ? CommandState::Completed : CommandState::Processing;
    try
    {
        device.handleEffectCommand(*command, true);
    }
    catch (const std::runtime_error&)
    {
        // The handler catches its own reader errors; nothing may get here.
        __builtin_trap();
    }
    command->state = CommandState::Idle;
    return 0;
}
