// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <vector>

class EffectRecord;

/** A run of effects cut out of a patch, as the clipboard keeps it in a ".kpcd" file.

    A plain value: copies share nothing but the effect records, which belong to the
    effect registry (the clip never deletes them). */
struct ClipboardClip
{
    uint32_t generationMask = 0; ///< of the patch the clip was cut from
    uint64_t modelMask = 0;      ///< of the patch the clip was cut from
    std::string name;            ///< at most 10 bytes are stored
    /** One position record of the patch data per position of the clip, in order. */
    std::vector<juce::MemoryBlock> blocks;
    /** Effect id per position; the second position of a double-width effect holds 1. */
    std::vector<int32_t> effectIds;
    /** The records resolved from effectIds when the clip was read (continuations skipped). */
    std::vector<EffectRecord*> effects;
};
