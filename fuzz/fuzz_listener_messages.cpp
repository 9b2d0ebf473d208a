// SPDX-License-Identifier: GPL-3.0-or-later
// Messages the pedal sends by itself that carry data (song names, impulse-response
// slots, the preselected patch, rhythm figures), well-formed or not, through the
// device's listener handler. Input: one byte choosing the command, then the SysEx body.
#include "device/QV.h"

#include <cstddef>
#include <cstdint>

namespace
{
const uint64_t targets[] = {0xF00018, 0xF0001A, 0xF1001A, 0xF00042, 0xF10043, 0xF00030, 0xF0002B};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    QV& device = QV::getInstance();
    Command* command =
        device.getCommandManager().findCommand(targets[data[0] % (sizeof targets / sizeof targets[0])]);
    if (command == nullptr || command->responses.empty())
        return 0;

    const auto message = juce::MidiMessage::createSysExMessage(data + 1, static_cast<int>(size - 1));
    if (!command->responses[0].matchAndCapture(message))
        return 0;
    command->responseIndex = 1;
    // Errors are caught inside and reported as false.
    device.handleListenerCommand(*command, true);
    return 0;
}
