// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/EffectListFile.h"

#include <cstring>

namespace
{
// Searches and extends a binary effect list held in memory. A section opens with a start marker
// and its category, followed by rows of fixed size and an end marker. Look-ups hand back byte
// positions rather than pointers, so a caller can find a row or an insert position first and
// change the list afterwards. Adding a section and building a row produce the same layout that the
// searches read.
constexpr uint8_t startMarker[4] = {'>', '>', '>', 0};
constexpr uint8_t endMarker[4] = {'<', '<', '<', 0};
constexpr size_t markerLength = 4;
constexpr size_t sectionHeaderLength = 8; // marker and category
constexpr size_t sectionPadding = 22;     // zero bytes that complete a section end row

const uint8_t* bytesOf(const juce::MemoryBlock& list)
{
    return static_cast<const uint8_t*>(list.getData());
}

/** The first start marker at or after from; size when there is none. */
size_t findStartMarker(const uint8_t* data, size_t size, size_t from)
{
    // Adding to i instead of subtracting from size keeps a list shorter than a marker from
    // wrapping around.
    for (size_t i = from; i + markerLength <= size; ++i)
        if (std::memcmp(data + i, startMarker, markerLength) == 0)
            return i;
    return size;
}

// Bytes 12 00 00 0B give 0x0B000012, whose top byte 0x0B is the category.
uint32_t readUInt32LE(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// A text that fills its whole field has no closing zero, so the length limit ends it.
std::string boundedText(const uint8_t* bytes, size_t maxLength)
{
    size_t length = 0;
    while (length < maxLength && bytes[length] != 0)
        ++length;
    return std::string(reinterpret_cast<const char*>(bytes), length);
}
} // namespace

std::string EffectListFile::getRowName(const uint8_t* row)
{
    return boundedText(row, nameLength);
}

std::string EffectListFile::getRowVersionText(const uint8_t* row)
{
    return boundedText(row + versionOffset, versionLength);
}

uint32_t EffectListFile::getRowEffectId(const uint8_t* row)
{
    return readUInt32LE(row + idOffset);
}

bool EffectListFile::findRow(const juce::MemoryBlock& list, uint32_t effectId, bool sameCategoryOnly,
                             bool firstRowOfSection, size_t& position)
{
    const uint8_t* data = bytesOf(list);
    const size_t size = list.getSize();
    size_t pos = 0;
    while (pos < size)
    {
        const size_t marker = findStartMarker(data, size, pos);
        // Also covers a search without a hit, since the returned position is then size itself.
        if (marker + sectionHeaderLength > size)
            return false;
        const uint32_t category = readUInt32LE(data + marker + markerLength);
        pos = marker + sectionHeaderLength;
        while (pos < size && data[pos] == 0)
            ++pos;
        // The next search starts behind this header and passes over the section's rows to the
        // following start marker.
        if (sameCategoryOnly && category != (effectId >> 24))
            continue;
        // A row counts only when more of the list follows it: the section's end row.
        while (pos + rowSize < size && data[pos] != '<')
        {
            // With firstRowOfSection the id is not compared; together with sameCategoryOnly this
            // yields the first row of the effect's category.
            if (firstRowOfSection || getRowEffectId(data + pos) == effectId)
            {
                position = pos;
                return true;
            }
            pos += rowSize;
        }
    }
    return false;
}

bool EffectListFile::addSection(juce::MemoryBlock& list, uint32_t effectId)
{
    const uint8_t* data = bytesOf(list);
    const size_t size = list.getSize();
    // One past any possible position, meaning that no end marker was found.
    size_t after = size + 1;
    // Searches backwards for the last end marker. With 10 bytes i starts at 6, the last place
    // where four bytes fit.
    for (size_t i = size >= markerLength ? size - markerLength + 1 : 0; i-- > 0;)
        if (std::memcmp(data + i, endMarker, markerLength) == 0)
        {
            after = i + markerLength;
            break;
        }
    if (after > size)
        return false;

    // These zeros complete the end row of the section before; the bytes that used to follow its
    // marker end up behind the new section's marker.
    std::vector<uint8_t> section(sectionPadding, 0);
    section.insert(section.end(), startMarker, startMarker + markerLength);
    const uint32_t category = effectId >> 24;
    section.push_back(static_cast<uint8_t>(category));
    section.push_back(static_cast<uint8_t>(category >> 8));
    // The first two of these zeros are the upper half of the four-byte category.
    section.insert(section.end(), 20, 0);
    // The pedal's placeholder carries the id most significant byte first.
    Row placeholder;
    placeholder.fill(placeholderByte);
    // Id 0x0B000012 is stored as 0B 00 00 12, which getRowEffectId reads as 0x1200000B.
    for (size_t i = 0; i < 4; ++i)
        placeholder[idOffset + i] = static_cast<uint8_t>(effectId >> (24 - 8 * i));
    section.insert(section.end(), placeholder.begin(), placeholder.end());
    section.insert(section.end(), endMarker, endMarker + markerLength);
    // The insertion may move the list's memory, so data must not be used after it.
    list.insert(section.data(), section.size(), after);
    return true;
}

// Returns false when the walk meets the id already in the list; lastRowRead is then that row. With
// row ids ending in 01, 03 and 05, a new 04 gets the position of 05.
bool EffectListFile::findInsertPosition(const juce::MemoryBlock& list, size_t rowPosition, uint32_t effectId,
                                        size_t& insertAt, size_t& lastRowRead)
{
    const uint8_t* data = bytesOf(list);
    const size_t size = list.getSize();
    insertAt = rowPosition;
    lastRowRead = rowPosition;
    if (!hasRowAt(list, rowPosition))
        return true;
    if (getRowEffectId(data + rowPosition) == effectId)
        return false;
    size_t current = rowPosition;
    while (current + rowSize < size && data[current] != '<')
    {
        const size_t next = current + rowSize;
        if (!hasRowAt(list, next))
            break;
        lastRowRead = next;
        const uint32_t id = getRowEffectId(data + next);
        if (id == effectId)
            return false;
        // The last smaller id decides, even if the rows are not sorted. Rows with id 0 are passed
        // over, and the size check keeps insertAt inside the list.
        if (id != 0 && id < effectId && next + rowSize < size)
            insertAt = next + rowSize;
        current = next;
    }
    return true;
}

EffectListFile::Row EffectListFile::makeRow(const std::string& moduleFileName, const std::string& versionText,
                                            uint8_t favorite, uint32_t effectId, const uint8_t* keptBytes)
{
    // Starting from zeros pads short texts; longer ones are cut to their field.
    Row row{};
    std::memcpy(row.data(), moduleFileName.data(), std::min(moduleFileName.size(), nameLength));
    std::memcpy(row.data() + versionOffset, versionText.data(), std::min(versionText.size(), versionLength));
    row[favoriteOffset] = favorite;
    row[activeOffset] = 1;
    for (size_t i = 0; i < 4; ++i)
        row[idOffset + i] = static_cast<uint8_t>(effectId >> (8 * i));
    // keptBytes must supply everything from tailOffset to the row's end; with null this copy is
    // left out.
    if (keptBytes != nullptr)
        std::memcpy(row.data() + tailOffset, keptBytes, rowSize - tailOffset);
    return row;
}
