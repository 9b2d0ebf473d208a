// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/PatchData.h"

#include "device/PatchBitFields.h"
#include "device/PatchChunks.h"
#include "device/PatchRecord.h"
#include "device/ShiftJis.h"
#include "devicelink/Crc32.h"
#include "devicelink/SevenBit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// The first letter ends up in the lowest byte, as readUInt32LE loads it: "PTCF" is 0x46435450.
constexpr uint32_t tagPTCF = makeTag("PTCF");
constexpr uint32_t tagTXE1 = makeTag("TXE1");
constexpr uint32_t tagTXJ1 = makeTag("TXJ1");
constexpr uint32_t tagEDTB = makeTag("EDTB");
constexpr uint32_t tagPPRM = makeTag("PPRM");
constexpr uint32_t tagPRM2 = makeTag("PRM2");

constexpr int category1E = 0x1E;

const uint8_t* bytesOf(const juce::MemoryBlock& block)
{
    return static_cast<const uint8_t*>(block.getData());
}
} // namespace

const PatchChunkInfo* PatchLayout::find(uint32_t tag) const
{
    // The returned pointer refers into `chunks`, so it holds only while the layout lives and its
    // list is not changed.
    for (const auto& chunk : chunks)
        if (chunk.tag == tag)
            return &chunk;
    return nullptr;
}

namespace
{
/** Where the data lies that a tag search passes over: the header and the chunks found. */
struct Region
{
    // The range is half-open: `begin` belongs to it, `end` does not.
    size_t begin = 0;
    size_t end = 0;
};

enum class ChunkSearch
{
    found,
    absent,
    cutOff ///< only matches whose size runs past the data
};

/** Searches the tag at every byte offset from `start`, passing over matches inside `skip` (a tag
    spelled by a name, a comment or a chunk already found) and matches whose data would
    run past `end`. */
ChunkSearch searchChunk(const uint8_t* data, size_t end, size_t start, uint32_t tag,
                        const std::vector<Region>& skip, PatchChunkInfo& chunk)
{
    bool cutOff = false;
    // Patches are mostly zero padding, and a search runs several times per patch: the
    // tag's first byte is looked for with memchr before four bytes are compared.
    const auto first = static_cast<uint8_t>(tag & 0xFF);
    for (size_t i = start; i + 4 <= end; ++i)
    {
        // The length covers offsets i to end - 4, so four bytes can be read at any hit. With end
        // 100 and i 40 it is 57 bytes, offsets 40 to 96.
        const void* hit = std::memchr(data + i, first, end - 3 - i);
        if (hit == nullptr)
            break;
        i = static_cast<size_t>(static_cast<const uint8_t*>(hit) - data);
        if (readUInt32LE(data + i) != tag)
            continue;
        // Only the offset of the tag's first byte is tested against the regions.
        if (std::any_of(skip.begin(), skip.end(), [i](const Region& r) { return i >= r.begin && i < r.end; }))
            continue;
        // Fewer than 8 bytes left means there is no whole size field to read, so that test has to
        // come first. The size is compared with what is left, so it cannot wrap.
        if (end - i < 8 || readUInt32LE(data + i + 4) > end - (i + 8))
        {
            // The search goes on, because a complete match further along still wins; cutOff is
            // reported only when none follows.
            cutOff = true;
            continue;
        }
        chunk.tag = tag;
        chunk.offset = i;
        chunk.size = readUInt32LE(data + i + 4);
        chunk.dataOffset = i + 8;
        return ChunkSearch::found;
    }
    return cutOff ? ChunkSearch::cutOff : ChunkSearch::absent;
}

Region regionOf(const PatchChunkInfo& chunk)
{
    // Covers the tag and size field as well as the data.
    return {chunk.offset, chunk.dataOffset + chunk.size};
}

/** The fixed offset the searches start from; the parameter block's search starts L bytes
    further, L being the size of the position records (else of the comment). */
constexpr size_t chunkSearchStart = 40;
} // namespace

bool readPatchLayout(const uint8_t* data, size_t size, PatchLayout& layout, bool english)
{
    // 36 bytes hold all the fixed header fields, so the header reads below need no further checks.
    if (data == nullptr || size < PatchHeader::effectIds || readUInt32LE(data) != tagPTCF)
        return false;

    PatchLayout result;
    result.totalSize = readUInt32LE(data + PatchHeader::totalSize);
    result.positionCount = readUInt32LE(data + PatchHeader::positionCount);
    // Worked out in 64 bits because 4 * N can overflow 32 for a corrupt count. Five positions give
    // 36 + 20 = 56.
    const uint64_t headerSize = PatchHeader::effectIds + 4ull * result.positionCount;
    if (headerSize > size || result.totalSize < headerSize || result.totalSize > maxPatchDataSize)
        return false;
    result.headerSize = static_cast<size_t>(headerSize);

    // The pedal sends zero padding behind totalSize; nothing there is looked at.
    const size_t end = std::min<size_t>(size, result.totalSize);
    std::vector<Region> skip{{0, result.headerSize}};
    const uint32_t uiText = english ? tagTXE1 : tagTXJ1;
    // Masks 0 and 1 both give bit 0 and so "PPRM"; any higher bit selects "PRM2".
    const uint32_t paramTag =
        highestSetBit(readUInt32LE(data + PatchHeader::generationMask)) == 0 ? tagPPRM : tagPRM2;
    bool cutOff = false;
    const auto search =
        [&](size_t start, uint32_t tag, const std::vector<Region>& passOver, PatchChunkInfo& chunk)
    {
        const ChunkSearch found = searchChunk(data, end, start, tag, passOver, chunk);
        // A chunk this patch needs that runs past the data: the data was cut short.
        if (found == ChunkSearch::cutOff && (tag == uiText || tag == tagEDTB || tag == paramTag))
            cutOff = true;
        return found == ChunkSearch::found;
    };

    // The two comments first: a tag inside one of them is passed over by the other's
    // search, and the English one is looked for again when it turned out to lie inside
    // the Japanese one.
    PatchChunkInfo english1, japanese1;
    bool haveEnglish = search(chunkSearchStart, tagTXE1, skip, english1);
    std::vector<Region> withEnglish = skip;
    if (haveEnglish)
        withEnglish.push_back(regionOf(english1));
    const bool haveJapanese = search(chunkSearchStart, tagTXJ1, withEnglish, japanese1);
    // Example: Japanese comment at 56 with 40 data bytes ends at 104, so an English match at 70 is
    // part of its text and is dropped for a search that passes over 56 to 103.
    if (haveJapanese && haveEnglish && english1.offset > japanese1.offset &&
        english1.offset < regionOf(japanese1).end)
    {
        std::vector<Region> withJapanese = skip;
        withJapanese.push_back(regionOf(japanese1));
        haveEnglish = search(chunkSearchStart, tagTXE1, withJapanese, english1);
    }
    if (haveEnglish)
    {
        result.chunks.push_back(english1);
        skip.push_back(regionOf(english1));
    }
    if (haveJapanese)
    {
        result.chunks.push_back(japanese1);
        skip.push_back(regionOf(japanese1));
    }

    PatchChunkInfo records;
    size_t followingSize = 0;
    if (search(chunkSearchStart, tagEDTB, skip, records))
    {
        result.chunks.push_back(records);
        skip.push_back(regionOf(records));
        // Moving the start by L cannot jump over a parameter block behind the records: these start
        // at 40 or later and take 8 + L bytes. Five records (120 bytes) give a start of 160.
        followingSize = records.size;
    }
    else if (const PatchChunkInfo* text = result.find(uiText))
        followingSize = text->size;

    // Both kinds are looked for, but only the one of the patch's generation can make the layout
    // fail when it is cut off.
    for (const uint32_t tag : {tagPPRM, tagPRM2})
    {
        PatchChunkInfo params;
        if (search(chunkSearchStart + followingSize, tag, skip, params))
            result.chunks.push_back(params);
    }
    if (cutOff)
        return false;

    // The chunks were collected in search order; the layout promises data order.
    std::sort(result.chunks.begin(), result.chunks.end(),
              [](const PatchChunkInfo& a, const PatchChunkInfo& b) { return a.offset < b.offset; });
    layout = std::move(result);
    return true;
}

// p counts positions and j counts effects, so j falls behind p with each continuation record.
// Records A, continuation, B give two slots: A, marked wide, and B.
void decodeSlotRecords(const uint8_t* data, size_t dataSize, PatchRecord& record)
{
    auto& slots = record.slots;
    size_t j = 0;
    int32_t fields[21];
    for (uint32_t p = 0; p < record.positionCount; ++p)
    {
        const size_t start = static_cast<size_t>(p) * positionRecordSize;
        // Positions wholly past the data become zero fields, which means a slot with id 0 that is
        // off.
        if (start >= dataSize)
            std::fill(std::begin(fields), std::end(fields), 0);
        else
            unpackBitFields(fields, data + start, std::min(positionRecordSize, dataSize - start), 21,
                            edtbFieldWidths);

        const int32_t id = fields[1];
        if (id == PatchRecord::continuationId)
        {
            // A continuation in the very first record has no slot before it and is ignored.
            if (j > 0)
                slots[j - 1].wide = true;
            continue;
        }
        // Grows the list only when needed; existing slots are overwritten field by field, so what
        // is not assigned here survives.
        if (slots.size() <= j)
            slots.resize(j + 1);
        SlotRecord& slot = slots[j];
        slot.effectId = id;
        // The on flag alone is not enough: id 0 and ids whose top byte is 0x1E are off whatever
        // the flag says.
        slot.on = fields[0] == 1 && id != 0 && ((static_cast<uint32_t>(id) >> 24) & 0xFF) != category1E;
        slot.wide = false;
        // Fields 2 to 20, the 19 values behind the on flag and the id.
        slot.params.assign(fields + 2, fields + 21);
        ++j;
    }
    // Drops slots left over from an earlier patch with more effects.
    slots.resize(j);
}

bool parsePatchData(const juce::MemoryBlock& data, PatchRecord& record, bool english)
{
    const uint8_t* bytes = bytesOf(data);
    const size_t size = data.getSize();
    PatchLayout layout;
    if (!readPatchLayout(bytes, size, layout, english))
        return false;

    const PatchChunkInfo* text = layout.find(english ? tagTXE1 : tagTXJ1);
    if (text == nullptr)
        return false;
    const PatchChunkInfo* positions = layout.find(tagEDTB);
    // N is already limited by the header check, so this product cannot overflow.
    if (positions != nullptr && positions->size < positionRecordSize * layout.positionCount)
        return false;

    // Everything is checked: only now does the record change.
    record.positionCount = layout.positionCount;
    record.name = readBoundedText(bytes + PatchHeader::name, PatchHeader::nameLength);
    record.compatibility.generationMask = readUInt32LE(bytes + PatchHeader::generationMask);
    record.compatibility.version = bytes[PatchHeader::positionCount];
    record.compatibility.modelMask = readUInt64LE(bytes + PatchHeader::modelMask);
    record.effectIds.clear();
    record.effectIds.reserve(layout.positionCount);
    for (uint32_t p = 0; p < layout.positionCount; ++p)
        record.effectIds.push_back(
            static_cast<int32_t>(readUInt32LE(bytes + PatchHeader::effectIds + 4 * p)));

    const std::string comment = readBoundedText(bytes + text->dataOffset, text->size);
    record.comment = english ? comment : convertShiftJisToUtf8(comment, true);

    if (positions != nullptr)
        decodeSlotRecords(bytes + positions->dataOffset, positions->size, record);

    const int generation = highestSetBit(record.compatibility.generationMask);
    // For a higher generation no field table is chosen and patchParams stays as it was.
    if (generation <= 1)
    {
        const uint32_t tag = generation == 0 ? tagPPRM : tagPRM2;
        const auto& widths = generation == 0 ? pprmFieldWidths : prm2FieldWidths;
        if (const PatchChunkInfo* params = layout.find(tag))
            unpackBitFields(record.patchParams.data(), bytes + params->dataOffset, params->size,
                            widths.size(), widths);
    }

    // Zero-filled, so the part between the received bytes and totalSize reads as padding. It is a
    // new block each time; the old one is not written to.
    auto raw = std::make_shared<juce::MemoryBlock>(layout.totalSize, true);
    std::memcpy(raw->getData(), bytes, std::min<size_t>(size, layout.totalSize));
    record.rawData = std::move(raw);
    return true;
}

bool readPatchFile(const juce::File& file, PatchRecord& record, bool english)
{
    // The size is checked before loading, so an oversized file is never read into memory.
    if (!file.existsAsFile() || file.getSize() <= 0 || file.getSize() > maxPatchDataSize)
        return false;
    juce::MemoryBlock data;
    if (!file.loadFileAsData(data) || data.getSize() == 0)
        return false;
    return parsePatchData(data, record, english);
}

bool readPatchFile(const juce::String& path, PatchRecord& record, bool english)
{
    // juce::File expects an absolute path, so a relative one is refused before a File is made from
    // it.
    if (!juce::File::isAbsolutePath(path))
        return false;
    return readPatchFile(juce::File(path), record, english);
}

bool replaceChunk(juce::MemoryBlock& data, uint32_t tag, const std::string& text)
{
    PatchLayout layout;
    // The language follows the tag, so that a cut-off Japanese comment fails the layout when that
    // comment is the one to replace.
    if (!readPatchLayout(bytesOf(data), data.getSize(), layout, tag != tagTXJ1))
        return false;
    const PatchChunkInfo* chunk = layout.find(tag);
    if (chunk == nullptr)
        return false;

    // Rounds up to a multiple of 4: 5 becomes 8, 8 stays 8 and 0 stays 0.
    const size_t padded = (text.size() + 3) / 4 * 4;
    // The layout check guarantees that the chunk's size is within the data, so the subtraction
    // cannot go below zero.
    const uint64_t newSize = static_cast<uint64_t>(data.getSize()) - chunk->size + padded;
    if (newSize > maxPatchDataSize)
        return false;

    // Built in one new block: most of a patch is padding, and moving it twice (out of the
    // old chunk's place, then for the new text) is what a text edit would spend its time on.
    const size_t tailStart = chunk->dataOffset + chunk->size;
    // Not zeroed: the three copies and the memset below fill every byte between them.
    juce::MemoryBlock result(static_cast<size_t>(newSize), false);
    auto* bytes = static_cast<uint8_t*>(result.getData());
    std::memcpy(bytes, bytesOf(data), chunk->dataOffset);
    if (!text.empty()) // an empty text's data() may be null
        std::memcpy(bytes + chunk->dataOffset, text.data(), text.size());
    std::memset(bytes + chunk->dataOffset + text.size(), 0, padded - text.size());
    std::memcpy(bytes + chunk->dataOffset + padded, bytesOf(data) + tailStart, data.getSize() - tailStart);
    // The swap exchanges the buffers, so `bytes` now points into `data`, and the two size fields
    // are written there. `chunk` stays valid because it belongs to the layout, not to the data.
    data.swapWith(result);
    writeUInt32LE(bytes + chunk->offset + 4, static_cast<uint32_t>(padded));
    // Takes the whole block's size, so any padding behind the old totalSize is counted from now
    // on.
    writeUInt32LE(bytes + PatchHeader::totalSize, static_cast<uint32_t>(data.getSize()));
    return true;
}

void copyNameBytes(const std::string& name, uint8_t* destination)
{
    // Always writes 10 bytes, so destination must have room for them; a name of 10 or more bytes
    // ends without a zero.
    std::memset(destination, 0, PatchHeader::nameLength);
    std::memcpy(destination, name.data(), std::min(name.size(), PatchHeader::nameLength));
}

juce::MemoryBlock packPatchData(const juce::MemoryBlock& data, size_t transferSize, uint32_t& crc)
{
    // The CRC has to cover the padding too, so the data is brought to its exact size before it is
    // computed.
    std::vector<uint8_t> exact(transferSize, 0);
    if (const size_t copied = std::min(transferSize, data.getSize()); copied > 0)
        std::memcpy(exact.data(), data.getData(), copied);
    crc = crc32(exact.data(), exact.size());

    // Seven bytes pack into eight, with one extra byte for each group begun: 14 bytes need 16, 15
    // need 18.
    juce::MemoryBlock packed(transferSize + (transferSize + 6) / 7, true);
    const int written = pack7Bit(static_cast<uint8_t*>(packed.getData()), exact.data(), exact.size());
    // Cuts the block to what was packed; a negative result gives an empty block.
    packed.setSize(static_cast<size_t>(std::max(written, 0)));
    return packed;
}

void packTransferBlock(const uint8_t* data, size_t length, juce::MemoryBlock& out, uint32_t& crc)
{
    crc = crc32(data, length);
    // The buffer gets the largest of 1.25 times the length, length + 1 and the 7-bit size. For 100
    // bytes these are 125, 101 and 115, so 125 is reserved and then cut to the packed length.
    const size_t capacity =
        std::max<size_t>(static_cast<size_t>(std::llround(static_cast<double>(length) * 1.25)), length + 1);
    out.setSize(std::max(capacity, length + (length + 6) / 7), true);
    // An empty block is not handed to the packer: the output ends up empty, while crc is still
    // set.
    const int written = length == 0 ? 0 : pack7Bit(static_cast<uint8_t*>(out.getData()), data, length);
    out.setSize(static_cast<size_t>(std::max(written, 0)));
}
