// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/ClipboardClip.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

class QV;

/** The ".kpcd" clip file (all integers little-endian):

    offset 0   generationMask (4)
    offset 4   modelMask (8)
    offset 12  name, 10 bytes zero-padded
    offset 22  N, the number of position records (1)
    offset 23  zero (4)
    offset 27  L, the total size of the position records (4)
    offset 31  the N records, L / N bytes each
    31 + L     M, the number of effect ids (1)
    32 + L     the M ids, int32 each */
namespace PatchClipLayout
{
constexpr size_t generationMask = 0;
constexpr size_t modelMask = 4;
constexpr size_t name = 12;
constexpr size_t nameLength = 10;
constexpr size_t blockCount = 22;
constexpr size_t blockBytes = 27;
constexpr size_t blocks = 31;
} // namespace PatchClipLayout

/** The file's bytes for a clip. A clip whose blocks differ in size, or that has more than
    255 blocks or ids, cannot be stored: the result is then empty. */
juce::MemoryBlock makeClipFileData(const ClipboardClip& clip);

/** Writes the clip into the file atomically (its folder is created); returns the file, or
    a default File when the clip cannot be stored or the write failed, an earlier file of
    that name then being left as it was. */
juce::File writeClipFile(const juce::File& file, const ClipboardClip& clip);

/** Reads the masks, name, blocks and ids from a clip file's bytes; effects are left
    empty. False, clip unchanged, when the data is shorter than its own counts say, or the
    records do not split evenly into N blocks. */
bool parseClipData(const uint8_t* data, size_t size, ClipboardClip& clip);

/** Reads a clip file and resolves its effects against the connected pedal's entry of the
    effect-module list (no entry: no effect is resolved). False when the file does not
    exist, cannot be loaded or does not parse. */
bool readClipFile(QV& device, const juce::File& file, ClipboardClip& clip);

/** The clip's processing load in percent of the pedal's capacity; 0 without resolved
    effects or without a known capacity. */
float getClipLoadPercent(QV& device, const ClipboardClip& clip);

/** True when the clip cannot go into a patch of the connected pedal: no shared
    generation, no shared model, an effect without a module, or a module that does not
    fit the pedal. */
bool isClipIncompatible(QV& device, const ClipboardClip& clip);
