// SPDX-License-Identifier: GPL-3.0-or-later
// The effect list comes from the pedal as it is: search it, place effects in it and add
// sections to it the way an install does, and check that every position stays inside.
#include "device/EffectListFile.h"
#include "device/PatchChunks.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    // The first four bytes choose the effect; the rest is the list.
    const uint32_t effectId = static_cast<uint32_t>(data[0]) | (static_cast<uint32_t>(data[1]) << 8) |
                              (static_cast<uint32_t>(data[2]) << 16) | (static_cast<uint32_t>(data[3]) << 24);
    juce::MemoryBlock list(data + 4, size - 4);
    (void)scanEffectListRecords(static_cast<const uint8_t*>(list.getData()), list.getSize());

    for (int mode = 0; mode < 4; ++mode)
    {
        size_t pos = 0;
        if (!EffectListFile::findRow(list, effectId, (mode & 1) != 0, (mode & 2) != 0, pos))
            continue;
        if (!EffectListFile::hasRowAt(list, pos))
            std::abort();
        (void)EffectListFile::getRowName(EffectListFile::rowAt(list, pos));
        (void)EffectListFile::getRowVersionText(EffectListFile::rowAt(list, pos));
        size_t insertAt = 0;
        size_t lastRead = 0;
        if (EffectListFile::findInsertPosition(list, pos, effectId, insertAt, lastRead))
            if (insertAt > list.getSize() || !EffectListFile::hasRowAt(list, lastRead))
                std::abort();
    }

    const size_t before = list.getSize();
    if (EffectListFile::addSection(list, effectId))
    {
        if (list.getSize() != before + 78)
            std::abort();
        size_t pos = 0;
        if (!EffectListFile::findRow(list, effectId, true, true, pos) || !EffectListFile::hasRowAt(list, pos))
            std::abort();
        const auto row = EffectListFile::makeRow(
            "A.KD2", "1.00", 1, effectId, EffectListFile::rowAt(list, pos) + EffectListFile::tailOffset);
        list.removeSection(pos, row.size());
        list.insert(row.data(), row.size(), pos);
    }
    return 0;
}
