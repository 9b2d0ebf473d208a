// SPDX-License-Identifier: GPL-3.0-or-later
#include "devicelink/SevenBit.h"

// Converts between 8-bit data and the 7-bit bytes a SysEx body can carry, in groups of one header
// and up to seven data bytes. The packed length bounds unpack7Bit(), the decoded length
// unpack7BitExact(). The caller must provide a dst large enough, as no function here is told its
// size.
int pack7Bit(uint8_t* dst, const uint8_t* src, size_t srcLength)
{
    size_t out = 0;
    for (size_t start = 0; start < srcLength; start += 7)
    {
        const size_t groupSize = srcLength - start < 7 ? srcLength - start : 7;
        uint8_t header = 0;
        for (size_t j = 0; j < groupSize; ++j)
        {
            const uint8_t b = src[start + j];
            // For example 81 02 FF sets bits 6 and 4 and packs to 50 01 02 7F.
            if (b & 0x80)
                header |= static_cast<uint8_t>(1u << (6 - j));
            dst[out + 1 + j] = b & 0x7F;
        }
        dst[out] = header;
        out += groupSize + 1;
    }
    return static_cast<int>(out);
}

int unpack7Bit(uint8_t* dst, const uint8_t* src, size_t srcLength)
{
    size_t out = 0;
    for (size_t pos = 0; pos < srcLength; pos += 8)
    {
        // The last group may be short: 10 packed bytes decode to 7, then 10 - 8 - 1 = 1.
        const size_t count = pos + 7 < srcLength ? 7 : srcLength - pos - 1;
        const uint8_t header = src[pos];
        for (size_t j = 0; j < count; ++j)
        {
            const uint8_t b = src[pos + 1 + j];
            dst[out++] = (header & (1u << (6 - j))) ? static_cast<uint8_t>(b | 0x80) : b;
        }
    }
    return static_cast<int>(out);
}

void unpack7BitExact(uint8_t* dst, const uint8_t* src, size_t decodedLength)
{
    size_t out = 0;
    for (size_t pos = 0; out < decodedLength; pos += 8)
    {
        const uint8_t header = src[pos];
        for (size_t j = 0; j < 7 && out < decodedLength; ++j)
        {
            const uint8_t b = src[pos + 1 + j];
            dst[out++] = (header & (1u << (6 - j))) ? static_cast<uint8_t>(b | 0x80) : b;
        }
    }
}

uint32_t decodeUINT32_L7(const uint8_t* p)
{
    // Four groups of 7 bits make 28; the fifth supplies the remaining 4.
    return static_cast<uint32_t>(p[0] & 0x7F) | static_cast<uint32_t>(p[1] & 0x7F) << 7 |
           static_cast<uint32_t>(p[2] & 0x7F) << 14 | static_cast<uint32_t>(p[3] & 0x7F) << 21 |
           static_cast<uint32_t>(p[4] & 0x0F) << 28;
}
