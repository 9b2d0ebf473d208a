// SPDX-License-Identifier: GPL-3.0-or-later
// The news navigation list comes from the network; any bytes must build a tree.
#include "online/NewsList.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto text = juce::String::fromUTF8(reinterpret_cast<const char*>(data), (int)size);
    isNewsList(text);
    buildNewsTree(text);
    newsModelIdFromText(text);
    return 0;
}
