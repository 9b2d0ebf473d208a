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

/** What reading a pool folder's database gave. */
struct PatchPoolLoad
{
    juce::ValueTree tree;
    /** Where an unreadable database was kept; invalid when the database was read. */
    juce::File setAside;
    /** The unreadable database could not be kept under another name: it must not be
        written over (setAside is then the database itself). */
    bool unkept = false;
    /** Patch files put into the group "Recovered Patches". */
    int recovered = 0;
};

/** Reads folder/"PatchPool.db" (a new empty pool when there is none). One that cannot be
    read is moved aside to "PatchPool.unreadable.db" (made unique) rather than written over
    later, and the readable patch files of the folder become the group "Recovered Patches"
    of a new pool, so none is left with nothing naming it. Where it can be neither moved
    nor copied aside, unkept says so. Any thread. */
PatchPoolLoad loadPatchPool(const juce::File& folder, bool english);
