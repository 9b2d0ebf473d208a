// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary incoming MIDI to every protocol pattern and walks the typed readers
// over whatever was captured, as the reply handlers do.
#include "devicelink/SevenBit.h"
#include "devicelink/SysExTemplates.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

// Builds one or two MIDI messages from the input and tries each on a fresh copy of every template.
// A match must still have its template's pattern, or the run traps. The captured bytes then go
// through the readers, where a runtime_error is an accepted outcome, and through the 7-bit
// unpacker.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;

    // First byte picks where the readers start; the rest is the message as received.
    const uint32_t start = data[0];
    const uint8_t* body = data + 1;
    const size_t length = size - 1;

    std::vector<juce::MidiMessage> messages;
    messages.push_back(juce::MidiMessage::createSysExMessage(body, static_cast<int>(length)));
    // A body of one to three bytes starting with a channel status (0x80 to 0xEF) is also tried
    // unwrapped, as a non-SysEx message.
    if (length >= 1 && length <= 3 && body[0] >= 0x80 && body[0] < 0xF0)
        messages.emplace_back(body, static_cast<int>(length));

    for (const auto& message : messages)
    {
        for (const SysExMessage& constant : SysExTemplates)
        {
            SysExMessage pattern = constant;
            if (!pattern.matchAndCapture(message))
                continue;
            if (!pattern.hasSamePattern(constant))
                __builtin_trap();

            // One byte drives both choices: 0x35 starts reading 5 bytes into the payload and asks
            // for a string length of 3.
            uint32_t pos = static_cast<uint32_t>(pattern.getPayloadPosition()) + (start & 0x0F);
            uint8_t block[16];
            const uint32_t stringLength = start >> 4;
            try
            {
                pattern.fetchByte(pos);
                pattern.fetch7BitByte(pos);
                pattern.getByte(pos + 100);
                pattern.fetch_UINT16_L7(pos);
                pattern.fetch_UINT32_L7(pos);
                pattern.fetch_uint32_t(pos);
                pattern.fetch_STRING(pos, stringLength);
                pattern.fetch_UINT64_L7(pos);
                pattern.fetch_DATA(pos, block);
            }
            catch (const std::runtime_error&)
            {
            }

            const size_t tail = pattern.bytes.size() - pattern.getPayloadPosition();
            // The extra byte keeps the buffer non-empty when the payload is empty.
            std::vector<uint8_t> decoded(tail + 1);
            unpack7Bit(decoded.data(), pattern.bytes.data() + pattern.getPayloadPosition(), tail);
        }
    }
    return 0;
}
