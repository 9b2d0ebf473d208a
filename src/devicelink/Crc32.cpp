// SPDX-License-Identifier: GPL-3.0-or-later
#include "devicelink/Crc32.h"

#include <algorithm>
#include <array>
#include <limits>
#include <zlib.h>

namespace
{
constexpr std::array<uint32_t, 256> makeTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i)
    {
        uint32_t value = i;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1u) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
        table[i] = value;
    }
    return table;
}

constexpr std::array<uint32_t, 256> crcTable = makeTable();
} // namespace

uint32_t crc32(const uint8_t* data, size_t length)
{
    // zlib computes the inverted form; the pedal's value is its complement. zlib takes
    // at most UINT_MAX bytes per call, so longer buffers go in slices.
    uLong value = ::crc32(0L, Z_NULL, 0);
    while (length > 0)
    {
        const auto slice = static_cast<uInt>(std::min<size_t>(length, std::numeric_limits<uInt>::max()));
        value = ::crc32(value, data, slice);
        data += slice;
        length -= slice;
    }
    return ~static_cast<uint32_t>(value);
}

uint32_t crc32Update(uint32_t crc, uint8_t byte)
{
    return (crc >> 8) ^ crcTable[(crc ^ byte) & 0xFFu];
}
