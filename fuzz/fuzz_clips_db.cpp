// SPDX-License-Identifier: GPL-3.0-or-later
// The clipboard's list reader ("Clips.db") on arbitrary bytes.
#include "editor/ClipsDatabase.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto tree = ClipsDatabase::read(data, size);
    if (tree.isValid())
    {
        // What the list relies on: a "root" of childless items whose file names, when
        // present, stay inside the clipboard folder.
        if (!tree.hasType("root"))
            __builtin_trap();
        for (const auto& item : tree)
        {
            if (!item.hasType("ClipboardItem") || item.getNumChildren() != 0)
                __builtin_trap();
            if (item.hasProperty("filename") && !ClipsDatabase::isPlainFileName(item["filename"].toString()))
                __builtin_trap();
        }
    }
    return 0;
}
