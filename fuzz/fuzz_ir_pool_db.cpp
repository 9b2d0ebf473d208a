// SPDX-License-Identifier: GPL-3.0-or-later
// The IR pool's database reader on arbitrary bytes.
#include "library/IRPoolDatabase.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto tree = readIrPoolDatabase(data, size);
    if (tree.isValid())
    {
        // What the items and the list rely on: groups below the root only, holding IRs,
        // and IRs holding nothing.
        if (tree["name"].toString() != "root")
            __builtin_trap();
        for (const auto& child : tree)
        {
            if (!child.hasType("IR") && !child.hasType("IRGroup"))
                __builtin_trap();
            for (const auto& ir : child)
                if (!ir.hasType("IR") || ir.getNumChildren() != 0)
                    __builtin_trap();
        }
    }
    return 0;
}
