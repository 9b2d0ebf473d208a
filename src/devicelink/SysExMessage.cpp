// SPDX-License-Identifier: GPL-3.0-or-later
#include "devicelink/SysExMessage.h"

#include "devicelink/SevenBit.h"

#include <stdexcept>

namespace
{
// Keeps one message pattern as editable bytes. The constructor records where the wildcards sit;
// the build functions write values there and turn the bytes into a MIDI message, while
// matchAndCapture() fills the same places from an incoming one. The fetch functions then read the
// bytes at a position the caller carries along, and multi-byte fields that overrun end in the
// exception thrown here. Building and capturing share the bytes, so an object holds only its
// latest request or reply.
[[noreturn]] void throwFieldError(const char* prefix, uint64_t end, size_t size)
{
    throw std::runtime_error(std::string(prefix) + std::to_string(end) +
                             ", data size: " + std::to_string(size));
}
} // namespace

SysExMessage::SysExMessage(std::vector<uint8_t> b, bool variable, bool sysEx)
    : bytes(std::move(b)), templateLength(bytes.size()), variableLength(variable), isSysEx(sysEx)
{
    // The positions are recorded now because filling a wildcard overwrites its 0xFF. The length is
    // that of the member bytes, which is initialised before templateLength; the parameter has been
    // moved from by then.
    for (size_t i = 0; i < templateLength; ++i)
        if (bytes[i] == 0xFF)
            wildcardPositions.push_back(static_cast<int>(i));
}

int SysExMessage::getWildcardPosition(int n) const
{
    if (n < 0 || static_cast<size_t>(n) >= wildcardPositions.size())
        return 0;
    return wildcardPositions[static_cast<size_t>(n)];
}

// With the template 7D 00 6E FF FF this gives 3 for a fixed pattern but 5 for a variable one,
// whose wildcards are skipped in favour of the tail.
size_t SysExMessage::getPayloadPosition() const
{
    if (variableLength)
        return templateLength;
    return wildcardPositions.empty() ? 0 : static_cast<size_t>(wildcardPositions.front());
}

juce::MidiMessage SysExMessage::toMidiMessage() const
{
    // An empty vector's data() may be null, and the framework copies from it even for
    // no bytes.
    static const juce::uint8 noBytes = 0;
    if (isSysEx)
        return juce::MidiMessage::createSysExMessage(bytes.empty() ? &noBytes : bytes.data(),
                                                     static_cast<int>(bytes.size()));

    // Only template bytes go into a channel message, never a tail. The smaller size is taken
    // because bytes is public and may have been shortened.
    const size_t length = std::min(templateLength, bytes.size());
    switch (length)
    {
    case 3:
        return juce::MidiMessage(bytes[0], bytes[1], bytes[2]);
    case 2:
        return juce::MidiMessage(bytes[0], bytes[1]);
    case 1:
        return juce::MidiMessage(bytes[0]);
    // No bytes, or more than three, cannot form a channel message, so an empty SysEx is returned
    // in its place.
    default:
        return juce::MidiMessage::createSysExMessage(&noBytes, 0);
    }
}

juce::MidiMessage SysExMessage::buildFromBytes(const uint8_t* values, size_t count)
{
    // Wildcards without a value become 0, so that neither the template's 0xFF nor a value from an
    // earlier use goes out. Values are stored unmasked; for a SysEx body they must be below 0x80.
    for (size_t k = 0; k < wildcardPositions.size(); ++k)
        bytes[static_cast<size_t>(wildcardPositions[k])] = (values != nullptr && k < count) ? values[k] : 0;
    return toMidiMessage();
}

juce::MidiMessage SysExMessage::buildFromString(const std::string& text)
{
    for (size_t k = 0; k < wildcardPositions.size(); ++k)
        bytes[static_cast<size_t>(wildcardPositions[k])] =
            k < text.size() ? static_cast<uint8_t>(text[k]) : 0;
    return toMidiMessage();
}

juce::MidiMessage SysExMessage::buildFromData(const std::vector<uint8_t>& data)
{
    const size_t wildcards = wildcardPositions.size();
    for (size_t k = 0; k < wildcards; ++k)
        bytes[static_cast<size_t>(wildcardPositions[k])] = k < data.size() ? data[k] : 0;

    if (variableLength)
    {
        // The tail is exactly what this data leaves over; a tail from an earlier, longer
        // request must not go out again with this one.
        const size_t remaining = data.size() > wildcards ? data.size() - wildcards : 0;
        bytes.resize(templateLength + remaining);
        // With 2 wildcards and 5 data bytes, remaining is 3 and data[2] to data[4] follow the
        // template.
        std::copy(data.begin() + static_cast<std::ptrdiff_t>(data.size() - remaining), data.end(),
                  bytes.begin() + static_cast<std::ptrdiff_t>(templateLength));
    }
    return toMidiMessage();
}

bool SysExMessage::matchAndCapture(const juce::MidiMessage& message)
{
    const uint8_t* raw = message.getRawData();
    const int rawSize = message.getRawDataSize();
    if (raw == nullptr || rawSize <= 0)
        return false;

    const uint8_t* body = nullptr;
    size_t bodyLength = 0;
    if (raw[0] == 0xF0)
    {
        if (!isSysEx || rawSize < 2)
            return false;
        body = raw + 1;
        // The raw size includes F0 and the closing F7, so 7 raw bytes hold a body of 5.
        bodyLength = static_cast<size_t>(rawSize) - 2;
        if (variableLength ? bodyLength < templateLength : bodyLength != templateLength)
            return false;
    }
    else
    {
        // Unlike a fixed SysEx pattern, a channel pattern accepts a message longer than its
        // template.
        if (isSysEx || static_cast<size_t>(rawSize) < templateLength)
            return false;
        body = raw;
        bodyLength = static_cast<size_t>(rawSize);
    }

    size_t nextWildcard = 0;
    // One pass is enough because the wildcard positions ascend: nextWildcard points at the next
    // one to skip.
    for (size_t i = 0; i < templateLength; ++i)
    {
        if (nextWildcard < wildcardPositions.size() &&
            static_cast<size_t>(wildcardPositions[nextWildcard]) == i)
        {
            ++nextWildcard;
            continue;
        }
        if (body[i] != bytes[i])
            return false;
    }

    // Nothing is written until all fixed bytes have agreed, since a mismatch late in the template
    // must leave the earlier contents whole.
    for (int position : wildcardPositions)
        bytes[static_cast<size_t>(position)] = body[position];
    if (variableLength)
    {
        // Resizing to this body also removes the tail of a longer message captured before.
        bytes.resize(bodyLength);
        std::copy(body + templateLength, body + bodyLength,
                  bytes.begin() + static_cast<std::ptrdiff_t>(templateLength));
    }
    return true;
}

// The test is one-sided: 7D 00 6E 01 accepts 7D 00 6E 01 05 as the same pattern, but not the other
// way round, because the other's bytes must cover this template. The variableLength and isSysEx
// flags are not compared.
bool SysExMessage::hasSamePattern(const SysExMessage& other) const
{
    if (other.wildcardPositions != wildcardPositions || other.bytes.size() < templateLength)
        return false;
    size_t nextWildcard = 0;
    for (size_t i = 0; i < templateLength; ++i)
    {
        if (nextWildcard < wildcardPositions.size() &&
            static_cast<size_t>(wildcardPositions[nextWildcard]) == i)
        {
            ++nextWildcard;
            continue;
        }
        if (other.bytes[i] != bytes[i])
            return false;
    }
    return true;
}

// The unchecked single-byte readers read 0 past the end: a short reply from the pedal
// must not make a handler read outside the body.
uint8_t SysExMessage::fetchByte(uint32_t& pos) const
{
    return getByte(pos++);
}

uint8_t SysExMessage::fetch7BitByte(uint32_t& pos) const
{
    return getByte(pos++) & 0x7F;
}

uint8_t SysExMessage::getByte(uint32_t pos) const
{
    return pos < bytes.size() ? bytes[pos] : 0;
}

uint32_t SysExMessage::fetch_UINT16_L7(uint32_t& pos) const
{
    // Added in 64 bits, as a pos near the 32-bit limit would wrap to a small number and pass the
    // check.
    if (uint64_t(pos) + 2 > bytes.size())
        throwFieldError("ERROR: Fetching UINT16_L7 from message at pos: ", uint64_t(pos) + 2, bytes.size());
    // Two groups carry 14 bits, so the largest value is 16383; 05 02 reads as 5 + 2 * 128 = 261.
    const uint32_t value = (bytes[pos] & 0x7Fu) | (bytes[pos + 1] & 0x7Fu) << 7;
    pos += 2;
    return value;
}

uint32_t SysExMessage::fetch_UINT32_L7(uint32_t& pos) const
{
    if (uint64_t(pos) + 5 > bytes.size())
        throwFieldError("ERROR: Fetching UINT32_L7 from message at pos: ", uint64_t(pos) + 5, bytes.size());
    const uint32_t value = decodeUINT32_L7(bytes.data() + pos);
    pos += 5;
    return value;
}

uint64_t SysExMessage::fetch_UINT64_L7(uint32_t& pos) const
{
    if (uint64_t(pos) + 10 > bytes.size())
        throwFieldError("ERROR: Fetching UINT64_L7 from message at pos: ", uint64_t(pos) + 10, bytes.size());
    uint64_t value = 0;
    // Nine groups fill bits 0 to 62; only the lowest bit of the tenth byte is left to become bit
    // 63.
    for (uint32_t i = 0; i < 9; ++i)
        value |= uint64_t(bytes[pos + i] & 0x7F) << (7 * i);
    value |= uint64_t(bytes[pos + 9] & 0x01) << 63;
    pos += 10;
    return value;
}

uint32_t SysExMessage::fetch_uint32_t(uint32_t& pos) const
{
    if (uint64_t(pos) + 4 > bytes.size())
        throwFieldError("ERROR: Fetching uint32_t from message at pos: ", uint64_t(pos) + 4, bytes.size());
    // Whole bytes, highest first and without masking: 00 00 01 02 reads as 258.
    const uint32_t value = uint32_t(bytes[pos]) << 24 | uint32_t(bytes[pos + 1]) << 16 |
                           uint32_t(bytes[pos + 2]) << 8 | uint32_t(bytes[pos + 3]);
    pos += 4;
    return value;
}

std::string SysExMessage::fetch_STRING(uint32_t& pos, uint32_t length) const
{
    if (uint64_t(pos) + length > bytes.size())
        throwFieldError("ERROR: Fetching STRING from message at pos: ", uint64_t(pos) + length, bytes.size());
    std::string text;
    for (uint32_t i = 0; i < length && bytes[pos + i] != 0; ++i)
        text.push_back(static_cast<char>(bytes[pos + i]));
    // Moves past the whole field, not just the text: a 4-character name in a 16-byte field still
    // advances pos by 16, to where the next field starts.
    pos += length;
    return text;
}

// The caller must provide room for 16 bytes at out; it is not written when the field overruns.
void SysExMessage::fetch_DATA(uint32_t& pos, uint8_t* out) const
{
    if (uint64_t(pos) + 16 > bytes.size())
        throwFieldError("ERROR: Fetching DATA from message at pos: ", uint64_t(pos) + 16, bytes.size());
    std::copy(bytes.begin() + pos, bytes.begin() + pos + 16, out);
    pos += 16;
}

// An argument of 0xFF turns its byte into a wildcard, here and in the makers below.
SysExMessage makeDeviceMessage(uint8_t cmd)
{
    return SysExMessage({0x7D, 0x00, 0x6E, cmd}, false, true);
}

SysExMessage makeDeviceMessage2(uint8_t a, uint8_t b)
{
    return SysExMessage({0x7D, 0x00, 0x6E, a, b}, false, true);
}

// With device 0xFF the pattern matches whatever device byte arrives and captures it;
// getPayloadPosition() is then 1, the place of that byte.
SysExMessage makeFxMessage(uint8_t cmd, uint8_t device)
{
    return SysExMessage({0x7D, device, 0x6E, 0x64, cmd}, false, true);
}

// Built with a fixed length, so only a SysEx body of exactly five bytes can match.
SysExMessage makeFfsMessage(uint8_t cmd)
{
    return SysExMessage({0x7D, 0x00, 0x6E, 0x60, cmd}, false, true);
}
