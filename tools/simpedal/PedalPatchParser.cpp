// SPDX-License-Identifier: GPL-3.0-or-later
// The pedal's reading of patch data, for its own edits of the edit buffer.
#include "simpedal/PedalPatchBuilder.h"

#include <cstring>

namespace quorvel::simpedal
{
namespace
{
// Turns patch bytes back into a PedalPatchContents, as the counterpart of buildPedalPatchData. The
// fixed header gives the position count and effect ids, then a walk over the tagged chunks fills
// in comments, position records and patch parameters. Bit-packed blocks go through readFields with
// the builder's width tables. Results collect in a local object that replaces the caller's only on
// success.
std::string textOf(const uint8_t* bytes, size_t length)
{
    size_t n = 0;
    while (n < length && bytes[n] != 0)
        ++n;
    return std::string(reinterpret_cast<const char*>(bytes), n);
}

std::vector<uint32_t> readFields(const std::vector<uint8_t>& data, const std::vector<int>& widths)
{
    std::vector<uint32_t> values;
    size_t bit = 0;
    for (int width : widths)
    {
        values.push_back(readBitField(data, bit, width));
        bit += static_cast<size_t>(width);
    }
    return values;
}
} // namespace

bool parsePedalPatchData(const std::vector<uint8_t>& data, PedalPatchContents& contents)
{
    // 36 bytes is the header up to the end of the name; the reads at fixed offsets below rely on
    // this check.
    if (data.size() < 36 || std::memcmp(data.data(), "PTCF", 4) != 0)
        return false;
    const uint32_t total = readUInt32LE(data.data() + 4);
    const uint32_t count = readUInt32LE(data.data() + 12);
    // The count limit comes before the id table is read. With 2 positions the total must be at
    // least 36 + 8 = 44.
    if (total > data.size() || count > 64 || 36 + 4 * static_cast<size_t>(count) > total)
        return false;

    PedalPatchContents parsed;
    parsed.generationMask = readUInt32LE(data.data() + 8);
    parsed.modelMask = readUInt32LE(data.data() + 16) | (uint64_t{readUInt32LE(data.data() + 20)} << 32);
    parsed.name = textOf(data.data() + 26, 10);
    parsed.positions.resize(count);
    for (size_t i = 0; i < count; ++i)
        parsed.positions[i].effectId = readUInt32LE(data.data() + 36 + 4 * i);

    size_t pos = 36 + 4 * static_cast<size_t>(count);
    bool haveRecords = false;
    while (pos + 8 <= total)
    {
        const uint8_t* tag = data.data() + pos;
        const uint32_t size = readUInt32LE(tag + 4);
        // The loop condition guarantees total - pos >= 8, so the subtraction can't wrap. Comparing
        // this way also avoids adding an untested size to pos.
        if (size > total - pos - 8)
            return false;
        const std::vector<uint8_t> chunk(tag + 8, tag + 8 + size);
        if (std::memcmp(tag, "TXE1", 4) == 0)
            parsed.englishComment = textOf(chunk.data(), chunk.size());
        else if (std::memcmp(tag, "TXJ1", 4) == 0)
            parsed.japaneseComment = textOf(chunk.data(), chunk.size());
        else if (std::memcmp(tag, "EDTB", 4) == 0)
        {
            if (chunk.size() < 24 * static_cast<size_t>(count))
                return false;
            // The id in field 1 is skipped, since the header already gave all 32 bits of it and
            // the record holds only 29. Params therefore start at field 2.
            for (size_t i = 0; i < count; ++i)
            {
                const std::vector<uint8_t> record(chunk.begin() + static_cast<long>(24 * i),
                                                  chunk.begin() + static_cast<long>(24 * i + 24));
                const auto fields = readFields(record, edtbWidths());
                parsed.positions[i].on = fields[0] != 0;
                for (size_t k = 0; k < parsed.positions[i].params.size(); ++k)
                    parsed.positions[i].params[k] = fields[2 + k];
            }
            haveRecords = true;
        }
        else if (std::memcmp(tag, "PPRM", 4) == 0 || std::memcmp(tag, "PRM2", 4) == 0)
        {
            // The second letter tells the two tags apart. The tag alone picks the layout, not
            // generationMask; "PPRM" fills 12 values and leaves the other 14 as they were.
            const auto& widths = tag[1] == 'P' ? pprmWidths() : prm2Widths();
            const auto fields = readFields(chunk, widths);
            for (size_t k = 0; k < fields.size() && k < parsed.patchParams.size(); ++k)
                parsed.patchParams[k] = fields[k];
        }
        // Chunks with other tags are stepped over by their size. Eight zero bytes read as a chunk
        // of size 0 and move pos on by 8.
        pos += 8 + size;
    }
    // An "EDTB" chunk is required even when the count is 0; comments and the parameter block may
    // be absent.
    if (!haveRecords)
        return false;
    contents = std::move(parsed);
    return true;
}
} // namespace quorvel::simpedal
