// SPDX-License-Identifier: GPL-3.0-or-later
#include "simpedal/PedalWireCoding.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace quorvel::simpedal
{
// Encodes and decodes the values, texts and binary blocks carried in SysEx bodies, where data
// bytes must keep bit 7 clear. Integers are split into 7-bit groups, while binary data goes
// through pack7, which moves the top bits into header bytes, and comes back through unpack7. The
// integer readers move the caller's position on only after a successful read, so several reads can
// be chained. A checksum and a hex dump complete the set.
void appendUInt16L7(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(static_cast<uint8_t>(value & 0x7F));
    out.push_back(static_cast<uint8_t>((value >> 7) & 0x7F));
}

// Five groups carry 35 bits, so the last byte holds just the top 4 bits of the value. 300 becomes
// 2C 02 00 00 00.
void appendUInt32L7(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 0; shift < 35; shift += 7)
        out.push_back(static_cast<uint8_t>((value >> shift) & 0x7F));
}

void appendUInt64L7(std::vector<uint8_t>& out, uint64_t value)
{
    for (int shift = 0; shift < 70; shift += 7)
        out.push_back(static_cast<uint8_t>(shift < 64 ? (value >> shift) & 0x7F : 0));
}

bool readUInt16L7(const std::vector<uint8_t>& body, size_t& pos, uint32_t& value)
{
    if (pos + 2 > body.size())
        return false;
    value = (body[pos] & 0x7Fu) | ((body[pos + 1] & 0x7Fu) << 7);
    pos += 2;
    return true;
}

bool readUInt32L7(const std::vector<uint8_t>& body, size_t& pos, uint32_t& value)
{
    if (pos + 5 > body.size())
        return false;
    // Collected in 64 bits because five groups can hold 35 bits; the cast then drops the top 3.
    uint64_t v = 0;
    for (size_t i = 0; i < 5; ++i)
        v |= static_cast<uint64_t>(body[pos + i] & 0x7F) << (7 * i);
    value = static_cast<uint32_t>(v);
    pos += 5;
    return true;
}

// Bytes are copied as they are, without clearing bit 7, so text meant for a SysEx body has to be
// ASCII.
void appendFixedText(std::vector<uint8_t>& out, const std::string& text, size_t width)
{
    for (size_t i = 0; i < width; ++i)
        out.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
}

std::string readFixedText(const std::vector<uint8_t>& body, size_t pos, size_t width)
{
    std::string text;
    for (size_t i = 0; i < width && pos + i < body.size() && body[pos + i] != 0; ++i)
        text.push_back(static_cast<char>(body[pos + i]));
    return text;
}

// One header byte for each started group of 7: 7 bytes become 8, 8 become 10 and 512 become 586.
size_t packedLength(size_t length)
{
    return length + (length + 6) / 7;
}

// For example FF 01 80 becomes 50 7F 01 00: the first and third bytes had bit 7 set, which gives
// header bits 6 and 4. The header is written as 0 first and filled in while its group is copied.
std::vector<uint8_t> pack7(const uint8_t* data, size_t length)
{
    std::vector<uint8_t> out;
    out.reserve(packedLength(length));
    for (size_t group = 0; group < length; group += 7)
    {
        const size_t headerAt = out.size();
        out.push_back(0);
        for (size_t j = 0; j < 7 && group + j < length; ++j)
        {
            const uint8_t b = data[group + j];
            if (b & 0x80)
                out[headerAt] |= static_cast<uint8_t>(1u << (6 - j));
            out.push_back(b & 0x7F);
        }
    }
    return out;
}

// An empty input succeeds with an empty result. After a failure, out may still hold the bytes
// decoded before the bad group.
bool unpack7(const uint8_t* packed, size_t length, std::vector<uint8_t>& out)
{
    out.clear();
    for (size_t group = 0; group < length; group += 8)
    {
        const uint8_t header = packed[group];
        const size_t count = std::min<size_t>(7, length - group - 1);
        if (count == 0 || (header & 0x80))
            return false;
        // Header bits for bytes that a short last group does not have must be clear.
        if (count < 7 && (header & ((1u << (7 - count)) - 1)) != 0)
            return false;
        for (size_t j = 0; j < count; ++j)
        {
            const uint8_t b = packed[group + 1 + j];
            if (b & 0x80)
                return false;
            out.push_back(static_cast<uint8_t>(b | ((header >> (6 - j)) & 1 ? 0x80 : 0)));
        }
    }
    return true;
}

// The table is built once, on the first call. Because the result is not inverted, the text
// "123456789" gives 0x340BC6D9 where the usual CRC-32 gives 0xCBF43926; no data at all gives
// 0xFFFFFFFF.
uint32_t pedalCrc32(const uint8_t* data, size_t length)
{
    static const std::array<uint32_t, 256> table = []
    {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i)
        {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i)
        crc = (crc >> 8) ^ table[(crc ^ data[i]) & 0xFF];
    return crc;
}

std::string hexBytes(const std::vector<uint8_t>& bytes, size_t maxBytes)
{
    std::string text;
    char buffer[4];
    for (size_t i = 0; i < bytes.size() && i < maxBytes; ++i)
    {
        std::snprintf(buffer, sizeof(buffer), "%02X", bytes[i]);
        if (!text.empty())
            text += ' ';
        text += buffer;
    }
    if (bytes.size() > maxBytes)
        text += " ...";
    return text;
}
} // namespace quorvel::simpedal
