// SPDX-License-Identifier: GPL-3.0-or-later
// The effect-module list arrives from the server or the cache; its reader must take any
// bytes without harm, and the names it passes on are checked before use.
#include "online/KdlListReading.h"
#include "online/ServerNames.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto text = juce::String::fromUTF8(reinterpret_cast<const char*>(data), (int)size);
    KdlList list;
    readKdlList(text, list);
    for (const auto& model : list.models)
    {
        isSafeServerName(model.modelName, true);
        isSafeServerName(lastNonEmptySegment(model.coloriconUrl));
        for (const auto& effect : model.effects)
            isSafeServerName(effect.fileName);
    }
    int32_t value = 0;
    parseHexSigned32(text, value);
    return 0;
}
