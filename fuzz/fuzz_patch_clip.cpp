// SPDX-License-Identifier: GPL-3.0-or-later
// Clip files come from the clipboard folder, where anything may have been put: parse
// them, and check that what parses is written and read back unchanged.
#include "device/PatchClipFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ClipboardClip clip;
    if (!parseClipData(data, size, clip))
        return 0;
    const juce::MemoryBlock stored = makeClipFileData(clip);
    ClipboardClip again;
    if (!parseClipData(static_cast<const uint8_t*>(stored.getData()), stored.getSize(), again))
        std::abort();
    if (again.name != clip.name || again.effectIds != clip.effectIds ||
        again.blocks.size() != clip.blocks.size() || again.generationMask != clip.generationMask ||
        again.modelMask != clip.modelMask)
        std::abort();
    for (size_t i = 0; i < clip.blocks.size(); ++i)
        if (again.blocks[i] != clip.blocks[i])
            std::abort();
    return 0;
}
