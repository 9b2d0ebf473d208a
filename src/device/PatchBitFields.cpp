// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/PatchBitFields.h"

#include <algorithm>
#include <cstring>

// Converts between packed bytes and arrays of integers by following a table of bit widths. Both
// directions keep a running bit position: bit / 8 picks the first byte, bit % 8 the shift inside
// it. Where a field lies depends on the widths before it, so changing one width moves the later
// fields for reading and writing alike.
const std::vector<int> pprmFieldWidths = {9, 9, 9, 9, 9, 9, 9, 7, 4, 4, 4, 4};
const std::vector<int> prm2FieldWidths = {11, 11, 11, 11, 11, 11, 11, 8, 4, 4, 4, 4, 4,
                                          12, 11, 11, 11, 11, 11, 22, 5, 5, 8, 8, 8, 28};
const std::vector<int> edtbFieldWidths = {1, 29, 12, 12, 12, 12, 12, 8, 8, 8, 12,
                                          8, 8,  8,  12, 8,  8,  8,  1, 1, 1};

namespace
{
// A field of up to 32 bits starting anywhere in a byte fits in five bytes.
uint64_t fieldMask(int width)
{
    // Shifting a 64-bit one by 64 or more is undefined, so wide fields get the full 32-bit mask; a
    // negative width counts as 0 and gives mask 0. Width 9 gives 0x1FF.
    return width >= 32 ? 0xFFFFFFFFull : ((1ull << std::max(width, 0)) - 1);
}
} // namespace

void unpackBitFields(int32_t* values, const uint8_t* data, size_t dataSize, size_t count,
                     const std::vector<int>& widths)
{
    count = std::min(count, widths.size());
    size_t bit = 0;
    for (size_t k = 0; k < count; ++k)
    {
        const size_t first = bit / 8;
        // 64 bits are needed because a 32-bit field at shift 7 reaches bit 38.
        uint64_t window = 0;
        for (size_t b = 0; b < 5; ++b)
            if (data != nullptr && first + b < dataSize)
                window |= static_cast<uint64_t>(data[first + b]) << (8 * b);
        values[k] = static_cast<int32_t>(static_cast<uint32_t>((window >> (bit % 8)) & fieldMask(widths[k])));
        bit += static_cast<size_t>(std::max(widths[k], 0));
    }
}

void packBitFields(uint8_t* buffer, size_t bufferSize, const int32_t* values, size_t count,
                   const std::vector<int>& widths)
{
    if (buffer == nullptr)
        return;
    // Neighbouring fields share bytes and are ORed in below, so leftover bits would corrupt them.
    std::memset(buffer, 0, bufferSize);
    count = std::min(count, widths.size());
    size_t bit = 0;
    for (size_t k = 0; k < count; ++k)
    {
        const uint64_t value =
            (static_cast<uint64_t>(static_cast<uint32_t>(values[k])) & fieldMask(widths[k])) << (bit % 8);
        const size_t first = bit / 8;
        for (size_t b = 0; b < 5 && first + b < bufferSize; ++b)
            buffer[first + b] |= static_cast<uint8_t>(value >> (8 * b));
        bit += static_cast<size_t>(std::max(widths[k], 0));
    }
}
