// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Builds patch data byte by byte from the layout the pedal uses, independently of the
// reader and writer under test.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace fixture
{
using Bytes = std::vector<uint8_t>;

// Puts a patch together in layers. Numbers go in as little-endian bytes or single bits,
// positionRecord and paramBlock turn field values into fixed-size blocks, and Patch::build() joins
// header, ids and chunks and fills in the total size. The bit positions are written out here as
// constants, so tests can hold the tables of the code under test against them. The bit writer only
// sets bits and relies on buffers that start as zeros.
inline void put32(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

inline void append32(Bytes& b, uint32_t v)
{
    b.resize(b.size() + 4);
    put32(b, b.size() - 4, v);
}

/** Sets `width` bits of value at bit `first` (LSB first), one bit at a time. */
inline void setBits(Bytes& b, int first, int width, uint32_t value)
{
    // Bits of the value above the width are dropped: 18 in a 1-bit field stores 0, and 19 stores
    // 1.
    for (int i = 0; i < width; ++i)
        if ((value >> i) & 1u)
            b[static_cast<size_t>((first + i) / 8)] |= static_cast<uint8_t>(1u << ((first + i) % 8));
}

inline uint32_t getBits(const Bytes& b, int first, int width)
{
    // Bits outside the field stay 0, so the result is unsigned, and a caller has to cast signed
    // values before comparing.
    uint32_t v = 0;
    for (int i = 0; i < width; ++i)
        if ((b[static_cast<size_t>((first + i) / 8)] >> ((first + i) % 8)) & 1u)
            v |= 1u << i;
    return v;
}

// First bit and width of each field, as the layout tables give them.
const std::vector<std::pair<int, int>> edtbFields = {
    {0, 1},    {1, 29},  {30, 12}, {42, 12},  {54, 12}, {66, 12}, {78, 12},
    {90, 8},   {98, 8},  {106, 8}, {114, 12}, {126, 8}, {134, 8}, {142, 8},
    {150, 12}, {162, 8}, {170, 8}, {178, 8},  {186, 1}, {187, 1}, {188, 1}};
// Each first bit is the sum of the widths before it, for example 77 + 8 = 85. The last field ends
// at 228 + 28 = 256, the full 32 bytes.
const std::vector<int> prm2FirstBits = {0,   11,  22,  33,  44,  55,  66,  77,  85,  89,  93,  97,  101,
                                        105, 117, 128, 139, 150, 161, 172, 194, 199, 204, 212, 220, 228};
const std::vector<int> prm2Widths = {11, 11, 11, 11, 11, 11, 11, 8, 4, 4, 4, 4, 4,
                                     12, 11, 11, 11, 11, 11, 22, 5, 5, 8, 8, 8, 28};
// The last field ends at 82 + 4 = 86, so 10 bits of the 12-byte block stay unused.
const std::vector<int> pprmFirstBits = {0, 9, 18, 27, 36, 45, 54, 63, 70, 74, 78, 82};
const std::vector<int> pprmWidths = {9, 9, 9, 9, 9, 9, 9, 7, 4, 4, 4, 4};

struct Position
{
    bool on = false;
    // The record has room for the low 29 bits only.
    uint32_t id = 0;
    std::vector<uint32_t> params; // up to 19
};

inline Bytes positionRecord(const Position& p)
{
    // 24 bytes are 192 bits; the fields use 189 and the last three stay 0.
    Bytes r(24, 0);
    setBits(r, 0, 1, p.on ? 1 : 0);
    setBits(r, 1, 29, p.id);
    // Fields 0 and 1 are the on bit and the id, so parameter k is field k + 2. Parameters not
    // given stay 0.
    for (size_t k = 0; k < p.params.size() && k < 19; ++k)
        setBits(r, edtbFields[k + 2].first, edtbFields[k + 2].second, p.params[k]);
    return r;
}

inline Bytes paramBlock(bool prm2, const std::vector<uint32_t>& values)
{
    Bytes r(prm2 ? 32 : 12, 0);
    const auto& first = prm2 ? prm2FirstBits : pprmFirstBits;
    const auto& width = prm2 ? prm2Widths : pprmWidths;
    for (size_t k = 0; k < values.size() && k < first.size(); ++k)
        setBits(r, first[k], width[k], values[k]);
    return r;
}

struct Chunk
{
    // A tag that is not empty needs at least four characters, because build() copies exactly four.
    std::string tag; ///< empty: the data bytes alone (padding), without tag and size
    Bytes data;
};

inline Chunk textChunk(const std::string& tag, const std::string& text)
{
    Bytes d(text.begin(), text.end());
    // Rounds up to a multiple of four: 9 bytes become 12, 12 stay 12 and an empty text stays
    // empty.
    d.resize((d.size() + 3) / 4 * 4, 0);
    return {tag, d};
}

struct Patch
{
    uint32_t generationMask = 2;
    uint64_t modelMask = 0x10;
    std::string name = "Lead";
    std::vector<uint32_t> ids;
    std::vector<Chunk> chunks;
    // A negative value means the real size; tests set another to make the header disagree with the
    // data.
    long totalSizeOverride = -1;

    Bytes build() const
    {
        // Header bytes that are not written below, such as the end of a short name, stay 0.
        Bytes b(36, 0);
        std::memcpy(b.data(), "PTCF", 4);
        put32(b, 8, generationMask);
        put32(b, 12, static_cast<uint32_t>(ids.size()));
        put32(b, 16, static_cast<uint32_t>(modelMask));
        put32(b, 20, static_cast<uint32_t>(modelMask >> 32));
        // The name field holds ten bytes. A longer name is cut, and one of ten has no zero behind
        // it.
        std::memcpy(b.data() + 26, name.data(), std::min<size_t>(name.size(), 10));
        for (uint32_t id : ids)
            append32(b, id);
        for (const auto& c : chunks)
        {
            if (!c.tag.empty())
            {
                b.insert(b.end(), c.tag.begin(), c.tag.begin() + 4);
                append32(b, static_cast<uint32_t>(c.data.size()));
            }
            b.insert(b.end(), c.data.begin(), c.data.end());
        }
        // The total size is written last because it is known only when the chunks are in place.
        put32(b, 4,
              totalSizeOverride >= 0 ? static_cast<uint32_t>(totalSizeOverride)
                                     : static_cast<uint32_t>(b.size()));
        return b;
    }
};

/** A typical patch of the newer generation: four positions, a double-width effect at
    positions 1 and 2, English comment, position records and a PRM2 block. */
inline Patch typicalPatch()
{
    Patch p;
    // The id 1 at position 2 belongs to the double-width effect that starts at position 1.
    p.ids = {0x01000010, 0x0B000002, 1, 0x1E000005};
    std::vector<uint32_t> values(19);
    for (size_t k = 0; k < 19; ++k)
        values[k] = static_cast<uint32_t>(k + 1);
    Bytes edtb;
    // The on bits of positions 2 and 3 are set on purpose, so tests can see that a parser does not
    // simply copy them to the slots.
    for (const Position& pos : {Position{true, 0x01000010, values}, Position{false, 0x0B000002, {4095, 7}},
                                Position{true, 1, {}}, Position{true, 0x1E000005, {255}}})
    {
        const Bytes r = positionRecord(pos);
        edtb.insert(edtb.end(), r.begin(), r.end());
    }
    std::vector<uint32_t> params(26, 0);
    params[7] = 100; // level
    params[8] = 2;   // window start
    params[25] = 0x0ABCDEF1;
    p.chunks = {textChunk("TXE1", "Warm lead"), {"EDTB", edtb}, {"PRM2", paramBlock(true, params)}};
    return p;
}
} // namespace fixture
