// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Reads the patch pool's tree from the bytes of "PatchPool.db". The result is either a
    "PoolRoot" holding only groups ("PatchGroup", holding only "Patch" nodes) and
    patches, or an invalid tree when the bytes hold no pool at all. */
juce::ValueTree readPatchPoolDatabase(const void* data, size_t size);

/** True when the bytes hold one tree in the framework's stream form whose every count
    and size fits the bytes, nested at most 32 deep: only then may the framework's reader
    (which trusts the counts) read them. The IR pool's database is checked with it too. */
bool isReadableTreeStream(const void* data, size_t size);

/** A new empty pool: "PoolRoot" named "root", "GroupCount" 1. */
juce::ValueTree makeEmptyPatchPool();
