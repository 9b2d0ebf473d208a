// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/** The pedal's own encoders and decoders for what travels inside its SysEx bodies.

    The simulated pedal deliberately does not borrow the program's codec: it encodes
    from the protocol's rules so that a fault in the program's codec shows up as a
    mismatch instead of cancelling out. */
namespace quorvel::simpedal
{
/** 7-bit groups, least significant first. */
void appendUInt16L7(std::vector<uint8_t>& out, uint32_t value);
void appendUInt32L7(std::vector<uint8_t>& out, uint32_t value);
void appendUInt64L7(std::vector<uint8_t>& out, uint64_t value);

/** Reads a 2-, 5- or 10-byte 7-bit value at pos; false (pos unchanged) when it does not fit. */
bool readUInt16L7(const std::vector<uint8_t>& body, size_t& pos, uint32_t& value);
bool readUInt32L7(const std::vector<uint8_t>& body, size_t& pos, uint32_t& value);

/** Appends exactly width bytes: the text cut or zero-padded. */
void appendFixedText(std::vector<uint8_t>& out, const std::string& text, size_t width);

/** The text up to the first zero byte within width bytes from pos (pos is not moved). */
std::string readFixedText(const std::vector<uint8_t>& body, size_t pos, size_t width);

/** Every 7 data bytes become a header byte holding their top bits (first byte in bit 6)
    followed by the bytes with bit 7 cleared. */
std::vector<uint8_t> pack7(const uint8_t* data, size_t length);
inline std::vector<uint8_t> pack7(const std::vector<uint8_t>& data)
{
    return pack7(data.data(), data.size());
}

/** Number of bytes pack7 produces for length data bytes. */
size_t packedLength(size_t length);

/** Strict inverse of pack7: false when any byte has bit 7 set, a header names bits of
    bytes that are missing, or a group is only a header. */
bool unpack7(const uint8_t* packed, size_t length, std::vector<uint8_t>& out);

/** Reflected CRC-32 (0xEDB88320) started at 0xFFFFFFFF and not inverted at the end. */
uint32_t pedalCrc32(const uint8_t* data, size_t length);
inline uint32_t pedalCrc32(const std::vector<uint8_t>& data)
{
    return pedalCrc32(data.data(), data.size());
}

/** Hex dump for diagnostics ("7D 00 6E ..."). */
std::string hexBytes(const std::vector<uint8_t>& bytes, size_t maxBytes = 48);
} // namespace quorvel::simpedal
