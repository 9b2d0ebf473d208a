// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/PatchClipFile.h"

#include "device/PatchChunks.h"
#include "devicelink/UserFileWriter.h"

#include <cstring>

namespace
{
// Goes through writeUInt32LE so that the file has the same byte order on every host.
void appendUInt32(juce::MemoryBlock& out, uint32_t value)
{
    uint8_t bytes[4];
    writeUInt32LE(bytes, value);
    out.append(bytes, sizeof bytes);
}
} // namespace

juce::MemoryBlock makeClipFileData(const ClipboardClip& clip)
{
    // Both counts are stored in a single byte.
    if (clip.blocks.size() > 255 || clip.effectIds.size() > 255)
        return {};
    size_t recordSize = clip.blocks.empty() ? 0 : clip.blocks.front().getSize();
    for (const auto& block : clip.blocks)
        if (block.getSize() != recordSize)
            return {}; // L / N would not give the records back
    const size_t totalRecordBytes = recordSize * clip.blocks.size();

    juce::MemoryBlock out;
    appendUInt32(out, clip.generationMask);
    appendUInt32(out, static_cast<uint32_t>(clip.modelMask));
    // Low half first, then high half: together the 8 bytes read back as one value with
    // readUInt64LE.
    appendUInt32(out, static_cast<uint32_t>(clip.modelMask >> 32));
    uint8_t name[PatchClipLayout::nameLength] = {};
    // A name of 10 or more bytes fills the field and leaves no closing zero, which is why the
    // reader limits the length as well.
    std::memcpy(name, clip.name.data(), std::min(clip.name.size(), sizeof name));
    out.append(name, sizeof name);
    const uint8_t count = static_cast<uint8_t>(clip.blocks.size());
    out.append(&count, 1);
    appendUInt32(out, 0);
    appendUInt32(out, static_cast<uint32_t>(totalRecordBytes));
    for (const auto& block : clip.blocks)
        out.append(block.getData(), block.getSize());
    const uint8_t idCount = static_cast<uint8_t>(clip.effectIds.size());
    out.append(&idCount, 1);
    for (int32_t id : clip.effectIds)
        appendUInt32(out, static_cast<uint32_t>(id));
    return out;
}

juce::File writeClipFile(const juce::File& file, const ClipboardClip& clip)
{
    const juce::MemoryBlock data = makeClipFileData(clip);
    // Empty data means the clip cannot be stored; a storable one takes at least 32 bytes, even
    // without blocks and ids.
    if (data.getSize() == 0 || !UserFileWriter::write(file, data))
        return {};
    return file;
}

bool parseClipData(const uint8_t* data, size_t size, ClipboardClip& clip)
{
    using namespace PatchClipLayout;
    // 32 bytes hold the fixed fields and the id count, so the reads below are in range and size -
    // blocks - 1 cannot go below zero.
    if (data == nullptr || size < blocks + 1)
        return false;
    const size_t count = data[blockCount];
    const uint32_t recordBytes = readUInt32LE(data + blockBytes);
    // Compared against what is left, so a wild L cannot wrap the sums below.
    if (recordBytes > size - blocks - 1)
        return false;
    // N = 0 is let through without dividing; the ids are then still looked for behind L bytes.
    if (count != 0 && recordBytes % count != 0)
        return false;
    const size_t idsAt = blocks + recordBytes;
    const size_t idCount = data[idsAt];
    // The check above leaves idsAt at size - 1 or less, so this subtraction cannot wrap.
    if (size - idsAt - 1 < 4 * idCount)
        return false;

    ClipboardClip parsed;
    parsed.generationMask = readUInt32LE(data + generationMask);
    parsed.modelMask = readUInt64LE(data + modelMask);
    parsed.name = readBoundedText(data + name, nameLength);
    if (count != 0)
    {
        // The file stores no record size: L = 72 and N = 3 give 24 bytes each.
        const size_t recordSize = recordBytes / count;
        for (size_t i = 0; i < count; ++i)
            parsed.blocks.emplace_back(data + blocks + recordSize * i, recordSize);
    }
    for (size_t i = 0; i < idCount; ++i)
        parsed.effectIds.push_back(static_cast<int32_t>(readUInt32LE(data + idsAt + 1 + 4 * i)));
    // Handed over only after the last check, so a failed parse leaves the caller's clip alone.
    clip = std::move(parsed);
    return true;
}
