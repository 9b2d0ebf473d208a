// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

/** Builds patch data the way the pedal stores it: the "PTCF" header, the two comment
    chunks, one "EDTB" record per position and the "PPRM" or "PRM2" parameter block
    (with otherChunks, a further chunk and padding between them). */
namespace quorvel::simpedal
{
struct PedalPatchPosition
{
    uint32_t effectId = 0; ///< 0 empty, 1 the second half of a double-width effect
    bool on = false;
    std::array<uint32_t, 19> params{};
};

struct PedalPatchContents
{
    std::string name;            ///< at most 10 bytes are stored
    std::string englishComment;  ///< "TXE1"
    std::string japaneseComment; ///< "TXJ1", already in the pedal's code page
    uint32_t generationMask = 2; ///< highest bit 0 selects "PPRM", bit 1 "PRM2"
    uint64_t modelMask = 0;
    std::vector<PedalPatchPosition> positions;
    std::array<uint32_t, 26> patchParams{}; ///< 12 used with "PPRM", 26 with "PRM2"
    /** A chunk of another kind after the comments and zero padding before the parameter
        block, as some pedals and older patch files hold them. */
    bool otherChunks = false;
};

std::vector<uint8_t> buildPedalPatchData(const PedalPatchContents& contents);

/** Reads patch data back the way the pedal does (header, comments, position records and
    parameter block); false when the data is not a well-formed patch. Zero padding after
    the total size is ignored. */
bool parsePedalPatchData(const std::vector<uint8_t>& data, PedalPatchContents& contents);

/** Field widths of the three bit-packed records, in field order. */
const std::vector<int>& edtbWidths();
const std::vector<int>& pprmWidths();
const std::vector<int>& prm2Widths();

/** Packs values into consecutive little-endian bit fields (buffer of byteCount bytes). */
std::vector<uint8_t> packBitFields(const std::vector<uint32_t>& values, const std::vector<int>& widths,
                                   size_t byteCount);
uint32_t readBitField(const std::vector<uint8_t>& data, size_t firstBit, int width);

/** Appends a tag, a little-endian size and the bytes. */
void appendChunk(std::vector<uint8_t>& out, const char tag[4], const std::vector<uint8_t>& data);
void appendUInt32LE(std::vector<uint8_t>& out, uint32_t value);
uint32_t readUInt32LE(const uint8_t* p);
} // namespace quorvel::simpedal
