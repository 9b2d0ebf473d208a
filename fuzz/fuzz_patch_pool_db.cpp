// SPDX-License-Identifier: GPL-3.0-or-later
// The patch pool's database reader on arbitrary bytes.
#include "library/PatchPoolDatabase.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto tree = readPatchPoolDatabase(data, size);
    if (tree.isValid())
    {
        // What the items rely on: groups hold patches only, patches hold nothing.
        for (const auto& child : tree)
            for (const auto& patch : child)
                if (patch.getNumChildren() != 0 || !patch.hasType("Patch"))
                    __builtin_trap();
    }
    return 0;
}
