// SPDX-License-Identifier: GPL-3.0-or-later
#include "simpedal/PedalPatchBuilder.h"

namespace quorvel::simpedal
{
// Serialises a PedalPatchContents into the pedal's patch layout and supplies the little-endian and
// bit-field helpers for it. buildPedalPatchData appends the header, the effect ids and the tagged
// chunks to one growing byte vector, then goes back to fill in the total size. The width tables
// drive both the packing here and the reading in parsePedalPatchData, so changing one width moves
// all later fields on both sides.
const std::vector<int>& edtbWidths()
{
    // The on flag, the effect id and 19 params add up to 189 bits, so the last 3 bits of a 24-byte
    // record stay zero.
    static const std::vector<int> widths{1, 29, 12, 12, 12, 12, 12, 8, 8, 8, 12,
                                         8, 8,  8,  12, 8,  8,  8,  1, 1, 1};
    return widths;
}

const std::vector<int>& pprmWidths()
{
    static const std::vector<int> widths{9, 9, 9, 9, 9, 9, 9, 7, 4, 4, 4, 4};
    return widths;
}

const std::vector<int>& prm2Widths()
{
    // These 26 widths add up to exactly 256 bits, the 32 bytes passed to packBitFields; a wider
    // field would write past the buffer.
    static const std::vector<int> widths{11, 11, 11, 11, 11, 11, 11, 8, 4, 4, 4, 4, 4,
                                         12, 11, 11, 11, 11, 11, 22, 5, 5, 8, 8, 8, 28};
    return widths;
}

void appendUInt32LE(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint32_t readUInt32LE(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void appendChunk(std::vector<uint8_t>& out, const char tag[4], const std::vector<uint8_t>& data)
{
    out.insert(out.end(), tag, tag + 4);
    appendUInt32LE(out, static_cast<uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
}

// Fields fill each byte from bit 0 upwards: on = 1 and effect id 5 with widths 1 and 29 give a
// first byte of 0x0B. Values missing at the end count as 0, and bits above a field's width are cut
// off. The widths must not add up to more than byteCount * 8 bits.
std::vector<uint8_t> packBitFields(const std::vector<uint32_t>& values, const std::vector<int>& widths,
                                   size_t byteCount)
{
    std::vector<uint8_t> out(byteCount, 0);
    size_t bit = 0;
    for (size_t k = 0; k < widths.size(); ++k)
    {
        const uint64_t mask = (uint64_t{1} << widths[k]) - 1;
        const uint64_t value = (k < values.size() ? values[k] : 0) & mask;
        for (int b = 0; b < widths[k]; ++b, ++bit)
            if ((value >> b) & 1)
                out[bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
    }
    return out;
}

// Bits beyond the end of data read as 0, so a short block yields zero fields instead of failing.
// The result holds 32 bits, which limits width to 32.
uint32_t readBitField(const std::vector<uint8_t>& data, size_t firstBit, int width)
{
    uint32_t value = 0;
    for (int b = 0; b < width; ++b)
    {
        const size_t bit = firstBit + static_cast<size_t>(b);
        if (bit / 8 < data.size() && ((data[bit / 8] >> (bit % 8)) & 1))
            value |= 1u << b;
    }
    return value;
}

// Pads to a multiple of 4, so 5 characters take 8 bytes; an empty text stays empty and gives a
// chunk of size 0.
static std::vector<uint8_t> paddedText(const std::string& text)
{
    std::vector<uint8_t> bytes(text.begin(), text.end());
    while (bytes.size() % 4 != 0)
        bytes.push_back(0);
    return bytes;
}

std::vector<uint8_t> buildPedalPatchData(const PedalPatchContents& contents)
{
    const uint32_t n = static_cast<uint32_t>(contents.positions.size());
    std::vector<uint8_t> out;
    out.insert(out.end(), {'P', 'T', 'C', 'F'});
    appendUInt32LE(out, 0); // total size, written at the end
    appendUInt32LE(out, contents.generationMask);
    appendUInt32LE(out, n);
    appendUInt32LE(out, static_cast<uint32_t>(contents.modelMask));
    appendUInt32LE(out, static_cast<uint32_t>(contents.modelMask >> 32));
    out.push_back(0);
    out.push_back(0);
    for (size_t i = 0; i < 10; ++i)
        out.push_back(i < contents.name.size() ? static_cast<uint8_t>(contents.name[i]) : 0);
    for (const auto& position : contents.positions)
        appendUInt32LE(out, position.effectId);

    appendChunk(out, "TXE1", paddedText(contents.englishComment));
    appendChunk(out, "TXJ1", paddedText(contents.japaneseComment));
    if (contents.otherChunks)
        appendChunk(out, "XTRA", {0x10, 0x20, 0x30, 0x40, 0, 0, 0, 0});

    std::vector<uint8_t> records;
    for (const auto& position : contents.positions)
    {
        std::vector<uint32_t> fields{position.on ? 1u : 0u, position.effectId};
        fields.insert(fields.end(), position.params.begin(), position.params.end());
        const auto record = packBitFields(fields, edtbWidths(), 24);
        records.insert(records.end(), record.begin(), record.end());
    }
    appendChunk(out, "EDTB", records);

    int highest = 0;
    // Finds the highest set bit: mask 2 gives 1 and so "PRM2". A mask of 0 leaves 0 and selects
    // "PPRM", while a highest bit of 2 or more writes no parameter block.
    for (int b = 31; b >= 0; --b)
        if ((contents.generationMask >> b) & 1)
        {
            highest = b;
            break;
        }
    if (contents.otherChunks)
        out.insert(out.end(), 8, 0); // read by the pedal as an empty chunk without a tag
    const std::vector<uint32_t> params(contents.patchParams.begin(), contents.patchParams.end());
    if (highest == 0)
        appendChunk(out, "PPRM", packBitFields(params, pprmWidths(), 12));
    else if (highest == 1)
        appendChunk(out, "PRM2", packBitFields(params, prm2Widths(), 32));

    const uint32_t total = static_cast<uint32_t>(out.size());
    for (size_t i = 0; i < 4; ++i)
        out[4 + i] = static_cast<uint8_t>(total >> (8 * i));
    return out;
}
} // namespace quorvel::simpedal
