// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct PatchRecord;

/** The patch data: one block that holds a patch as the pedal sends, stores and takes it
    back, and as a ".kptc" file holds it.

    Header: "PTCF", totalSize, generationMask, positionCount N, modelMask (64 bits), two
    unused bytes, a 10-byte name and N effect ids; then the chunks, one after the other:
    the comment ("TXE1" UTF-8 / "TXJ1" code page 932), the position records ("EDTB") and
    the patch parameter block ("PPRM" or "PRM2"). All integers are little-endian.

    Each known chunk is found by a byte search from fixed offsets, so padding and chunks of
    other kinds between them are passed over. A match that lies inside the header or inside
    a chunk already found (a name or comment that happens to spell a tag) is passed over
    too, as is a match whose size runs past the data. */

/** Largest patch data accepted; far above what a pedal's patch holds, low enough that a
    corrupt size field cannot make us allocate gigabytes. */
constexpr uint32_t maxPatchDataSize = 1u << 20;

/** Fixed header offsets. */
namespace PatchHeader
{
constexpr size_t totalSize = 4;
constexpr size_t generationMask = 8;
constexpr size_t positionCount = 12;
constexpr size_t modelMask = 16;
constexpr size_t name = 26;
constexpr size_t nameLength = 10;
constexpr size_t effectIds = 36;
} // namespace PatchHeader

/** Bytes of one "EDTB" position record. */
constexpr size_t positionRecordSize = 24;

/** One chunk of the patch data as the search found it. */
struct PatchChunkInfo
{
    uint32_t tag = 0;
    size_t offset = 0;     ///< of the tag
    uint32_t size = 0;     ///< data bytes
    size_t dataOffset = 0; ///< offset + 8
};

/** Where things stand in one block of patch data. */
struct PatchLayout
{
    uint32_t totalSize = 0;
    uint32_t positionCount = 0;
    size_t headerSize = 0;              ///< 36 + 4 N, where the first chunk starts
    std::vector<PatchChunkInfo> chunks; ///< in data order

    /** The first chunk with this tag, or null. */
    const PatchChunkInfo* find(uint32_t tag) const;
};

/** Checks the header and finds the known chunks: the two comments and "EDTB" searched
    from offset 40, the parameter blocks from 40 plus the size of "EDTB" (without one, of
    the UI language's comment). False when the data does not start with "PTCF", the
    header runs past the data, totalSize is smaller than the header or above
    maxPatchDataSize, or a chunk the patch needs (the UI language's comment, "EDTB", the
    parameter block of its generation) is found only running past the data. Nothing
    behind totalSize is looked at (the pedal sends zero padding there). */
bool readPatchLayout(const uint8_t* data, size_t size, PatchLayout& layout, bool english = true);

/** Fills the record from the data: header values, the comment of the UI language
    (english selects "TXE1", else "TXJ1"), the slots, the patch parameters and a shared
    copy of the data cut or zero-extended to totalSize. Fails, leaving the record as it
    was, when the data is malformed, the position records are short, or the UI
    language's text chunk is absent. A missing "EDTB" or parameter chunk leaves the
    slots or parameters as they were. */
bool parsePatchData(const juce::MemoryBlock& data, PatchRecord& record, bool english);

/** Reads a whole ".kptc" file and parses it; false (record unchanged) when the file
    cannot be read, is empty or larger than maxPatchDataSize, or does not parse. */
bool readPatchFile(const juce::String& path, PatchRecord& record, bool english);
bool readPatchFile(const juce::File& file, PatchRecord& record, bool english);

/** Rebuilds the slot records from the "EDTB" data (positionCount records of 24 bytes).
    A continuation id marks the previous slot wide; onSecond of existing slots is kept;
    the list ends with one slot per effect. Reads nothing past dataSize. */
void decodeSlotRecords(const uint8_t* data, size_t dataSize, PatchRecord& record);

/** Replaces the data of the chunk `tag` with the text, zero-padded to a multiple of 4,
    and brings the chunk's size and totalSize up to date. False, data unchanged, when the
    data is malformed or holds no such chunk. */
bool replaceChunk(juce::MemoryBlock& data, uint32_t tag, const std::string& text);

/** The first 10 bytes of the name, zero-padded, into destination. */
void copyNameBytes(const std::string& name, uint8_t* destination);

/** The transfer form: the data cut or zero-padded to exactly transferSize bytes (on a
    copy), packed 7-bit; crc gets the CRC-32 of those transferSize bytes. */
juce::MemoryBlock packPatchData(const juce::MemoryBlock& data, size_t transferSize, uint32_t& crc);

/** A file-system block packed 7-bit; crc gets the CRC-32 over the whole block. */
void packTransferBlock(const uint8_t* data, size_t length, juce::MemoryBlock& out, uint32_t& crc);
