// SPDX-License-Identifier: GPL-3.0-or-later
// The IR pool's check of a dropped wave file on arbitrary bytes.
#include "library/IRWaveCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    juce::MemoryInputStream in(data, size, false);
    if (IRWaveCheck::isWaveThePedalTakes(in))
    {
        // What a taken file always holds: the form's header and more after it.
        if (size <= 12 || std::memcmp(data + 8, "WAVE", 4) != 0)
            __builtin_trap();
    }
    return 0;
}
