// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/PatchChunks.h"

#include <cstring>

// Stores and loads little-endian integers and searches raw bytes for tags, markers and text.
// Integers are put together byte by byte, so neither the host's byte order nor the alignment of
// the data matters. The searches step through the offsets one at a time and use these loads to
// compare tags and read sizes. The loads and stores check no bounds themselves; the caller must
// know that 4 or 8 bytes are there.
void writeUInt32LE(uint8_t* destination, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        destination[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t readUInt32LE(const uint8_t* source)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | source[i];
    return value;
}

uint64_t readUInt64LE(const uint8_t* source)
{
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | source[i];
    return value;
}

int highestSetBit(uint32_t value)
{
    for (int bit = 31; bit > 0; --bit)
        if ((value >> bit) & 1u)
            return bit;
    return 0;
}

const uint8_t* findChunk(const uint8_t* data, size_t size, size_t start, uint32_t tag, uint32_t& chunkSize,
                         size_t* dataOffset)
{
    if (data == nullptr || size < 8)
        return nullptr;
    for (size_t i = start; i + 8 <= size; ++i)
    {
        if (readUInt32LE(data + i) != tag)
            continue;
        const uint32_t declared = readUInt32LE(data + i + 4);
        // Compares with the bytes left instead of adding to i, so a huge size cannot wrap. With
        // size 20 and a match at 4, 8 bytes are left and a declared 9 is passed over.
        if (declared > size - (i + 8))
            continue;
        chunkSize = declared;
        if (dataOffset != nullptr)
            *dataOffset = i + 8;
        return data + i + 8;
    }
    return nullptr;
}

std::string readBoundedText(const uint8_t* bytes, size_t maxLength)
{
    if (bytes == nullptr)
        return {};
    size_t length = 0;
    // The length test comes first, so the byte at maxLength is not read when no zero byte turns
    // up.
    while (length < maxLength && bytes[length] != 0)
        ++length;
    return std::string(reinterpret_cast<const char*>(bytes), length);
}

std::string extractTaggedJson(const uint8_t* data, size_t size, uint32_t tag)
{
    if (data == nullptr || size == 0)
        return {};
    size_t from = size >= 4 ? size - 4 : 0;
    for (size_t i = 0; i + 4 <= size; ++i)
        if (readUInt32LE(data + i) == tag)
        {
            // Steps over the tag and the 4 bytes behind it. The result may lie past the end; the
            // copy loop then does not run and the text stays empty.
            from = i + 8;
            break;
        }

    std::string result;
    int depth = 0;
    bool started = false;
    for (size_t i = from; i < size; ++i)
    {
        const char c = static_cast<char>(data[i]);
        if (!started)
        {
            if (c != '{')
                continue;
            started = true;
        }
        result += c;
        // For {"a":{}} the depth goes 1, 2, 1, 0 and copying stops at the last brace.
        if (c == '{')
            ++depth;
        else if (c == '}' && --depth == 0)
            break;
    }
    return result;
}

namespace
{
constexpr uint8_t startMarker[4] = {0x3E, 0x3E, 0x3E, 0x00};
constexpr uint8_t endMarker[4] = {0x3C, 0x3C, 0x3C, 0x00};

size_t findMarker(const uint8_t* data, size_t size, size_t from, const uint8_t (&marker)[4])
{
    for (size_t i = from; i + 4 <= size; ++i)
        if (std::memcmp(data + i, marker, 4) == 0)
            return i;
    // A match starts at size - 4 at most, so size itself can mean "not found".
    return size;
}
} // namespace

std::vector<EffectListRecord> scanEffectListRecords(const uint8_t* data, size_t size)
{
    std::vector<EffectListRecord> records;
    if (data == nullptr)
        return records;
    size_t i = 0;
    for (;;)
    {
        const size_t marker = findMarker(data, size, i, startMarker);
        if (marker >= size)
            break;
        // Passes the 4 marker bytes and the 4 bytes behind them; the zero bytes that follow are
        // skipped next.
        i = marker + 8;
        while (i < size && data[i] == 0)
            ++i;
        while (i + 26 <= size)
        {
            EffectListRecord record;
            std::memcpy(record.data(), data + i, record.size());
            // A record with a zero id is dropped, but the walk still moves on by its 26 bytes.
            if (record[19] != 0 || record[20] != 0 || record[21] != 0 || record[22] != 0)
                records.push_back(record);
            i += 26;
            // 0x3C is the first byte of the end marker, so it closes the section and the outer
            // loop looks for the next start marker from here.
            if (!(i + 26 < size) || data[i] == 0x3C)
                break;
        }
    }
    return records;
}

const uint8_t* findLastListEndMarker(const uint8_t* data, size_t size, size_t& offset)
{
    if (data == nullptr || size <= 3)
        return nullptr;
    // The decrement happens in the condition, so the first offset compared is size - 4 and the
    // last is 0, without the unsigned index wrapping inside the loop.
    for (size_t i = size - 4 + 1; i-- > 0;)
        if (std::memcmp(data + i, endMarker, 4) == 0)
        {
            offset = i + 4;
            return data + i;
        }
    return nullptr;
}
