// SPDX-License-Identifier: GPL-3.0-or-later
// Patch data arrives from the pedal and from ".kptc" files: parse it in both UI
// languages, rewrite its texts and pack it for transfer.
#include "device/PatchChunks.h"
#include "device/PatchData.h"
#include "device/PatchRecord.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const juce::MemoryBlock block(data, size);
    for (const bool english : {true, false})
    {
        PatchRecord record;
        if (!parsePatchData(block, record, english))
            continue;
        record.name = "Fuzzed name";
        record.comment = english ? "comment" : "\xE9\x9F\xB3\xE8\x89\xB2";
        record.updateData(english);
        PatchRecord again;
        parsePatchData(*record.rawData, again, english);
        uint32_t crc = 0;
        packPatchData(*record.rawData, 256, crc);
    }
    juce::MemoryBlock copy(data, size);
    replaceChunk(copy, makeTag("TXE1"), "x");
    uint32_t chunkSize = 0;
    findChunk(data, size, 0, makeTag("EDTB"), chunkSize);
    extractTaggedJson(data, size, makeTag("JSON"));
    scanEffectListRecords(data, size);
    size_t offset = 0;
    findLastListEndMarker(data, size, offset);
    return 0;
}
