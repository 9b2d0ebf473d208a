// SPDX-License-Identifier: GPL-3.0-or-later
// Replies of the pedal, well-formed or not, through the device's identity and
// file-system reply handlers. Input: one byte choosing the command, one choosing which
// of its reply patterns the rest is offered to, then the SysEx body.
#include "device/QV.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace
{
struct Target
{
    uint64_t id;
    bool fileSystem;
};

const Target targets[] = {
    {0x6, false},   {0x55, false},  {0x48, false},  {0xF00006, false}, {0x58, false},
    {0x585, false}, {0x0, false},   {0x6011, true}, {0x6002, true},    {0x6025, true},
    {0x6022, true}, {0x6029, true}, {0x6023, true}, {0x6004, true},
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    QV& device = QV::getInstance();
    const Target& target = targets[data[0] % (sizeof targets / sizeof targets[0])];
    Command* command = device.getCommandManager().findCommand(target.id);
    if (command == nullptr || command->responses.empty())
        return 0;

    const size_t k = data[1] % command->responses.size();
    const auto message = juce::MidiMessage::createSysExMessage(data + 2, static_cast<int>(size - 2));
    if (!command->responses[k].matchAndCapture(message))
        return 0;

    command->scratch = CommandScratch();
    command->scratch.number = (data[1] & 0x80) != 0 ? 1000 : 0;
    command->scratch.bytes[5] = data[1] & 0x40 ? 1 : 0;
    command->request = CommandRequest();
    if ((data[1] & 0x20) != 0)
        command->request.dataBlock = std::make_shared<juce::MemoryBlock>(size, true);
    command->responseIndex = static_cast<int32_t>(k + 1);
    command->sendIndex = static_cast<int32_t>(k + 1);
    command->state = CommandState::Processing;
    try
    {
        if (target.fileSystem)
            device.handleFileSystemCommand(*command, true);
        else
            device.handleDeviceCommand(*command, true);
    }
    catch (const std::runtime_error&)
    {
        // A reply too short for its fields: the command records it in production.
    }
    command->request = CommandRequest();
    return 0;
}
