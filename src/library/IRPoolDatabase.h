// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Reads the IR pool's tree from the bytes of "IRPool.db". The result is a "PoolRoot"
    holding "IRGroup" nodes (holding only "IR" nodes) and "IR" nodes, with "name" and
    "GroupCount" present, or an invalid tree when the bytes hold no pool at all. */
juce::ValueTree readIrPoolDatabase(const void* data, size_t size);

/** A new empty pool: "PoolRoot" named "root", "GroupCount" 1. */
juce::ValueTree makeEmptyIrPool();
