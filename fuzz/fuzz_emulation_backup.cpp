// SPDX-License-Identifier: GPL-3.0-or-later
// Emulation backups and initial-patch files come from disk and from the server: cut
// them into patches with any patch size (0 included), parse each piece, and read the
// favourites entries.
#include "device/EmulationBackup.h"
#include "device/PatchData.h"
#include "device/PatchRecord.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // The first two bytes choose the patch size (small sizes give many pieces).
    const size_t patchSize = (static_cast<size_t>(data[0]) | (static_cast<size_t>(data[1]) << 8)) % 1025;
    const uint8_t* body = data + 2;
    const size_t bodySize = size - 2;

    for (const auto& piece : splitPatchBackup(body, bodySize, patchSize))
    {
        PatchRecord record;
        parsePatchData(piece, record, true);
    }
    const auto entries = parseFavouritesBackup(body, bodySize);
    const auto rebuilt = buildFavouritesBackup(entries);
    if (rebuilt.getSize() != entries.size() * 8)
        __builtin_trap();
    return 0;
}
