// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/EffectCompatibility.h"
#include "device/PatchNumbers.h"
#include "device/SlotRecord.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class EffectCollection;
class EffectRecord;

/** One patch of the pedal: what the pages show and edit, next to the patch data itself,
    which stays the authority for what is sent back.

    Copies share the raw data block; an operation that changes the bytes first gives its
    record a block of its own, so snapshots and undo copies keep theirs. */
struct PatchRecord
{
    /** Continuation id: the second position of a double-width effect. */
    static constexpr int32_t continuationId = 1;
    /** The pedal model that sets no position aside for a category-0x04 effect. */
    static constexpr uint32_t modelWithoutReservedPosition = 0x6E001900;

    int32_t number = 0;
    bool pendingWrite = false;
    uint32_t positionCount = 0;
    std::string name;
    std::string comment; ///< the UI language's comment, UTF-8
    std::vector<int32_t> missingEffectIds;
    std::vector<int32_t> effectIds; ///< per position, continuation (1) and empty (0) included
    std::vector<SlotRecord> slots;  ///< per effect, in chain order
    std::array<int32_t, 26> patchParams{};
    EffectCompatibility compatibility;
    bool incompatible = false;
    std::shared_ptr<juce::MemoryBlock> rawData;

    /** The effect of every position that is not a continuation, in chain order: looked up
        in the device's collection, else in the registry (then also adopted into the
        device's collection). An empty position without a record gives `bypass`; any other
        id without a record gives `invalid`, so the list stays aligned with the slots. */
    std::vector<EffectRecord*> getEffects(EffectCollection& deviceEffects, EffectRecord& bypass,
                                          EffectRecord& invalid) const;

    /** For each position (zeros and continuations included), the first effect with that id
        in the server model entry's effects; empty without an entry (null). */
    std::vector<EffectRecord*> findServerEffects(EffectCollection* modelEffects) const;

    /** True when missingEffectIds holds an id; otherwise fills it with the ids of the
        server effects that are not installed and active on the pedal. */
    bool hasMissingEffects(EffectCollection* modelEffects);

    /** Writes the name into the header and the comment into the UI language's text chunk
        (code page 932 for Japanese). Gives this record its own data block first. */
    void updateData(bool english);

    /** The slot that covers a position: p for position 0 and for positions past the slots. */
    size_t getSlotAtPosition(size_t position) const;

    /** True when newEffectId joins a category-0x1A class that the effect now at `position`
        is not in while that class's position mask (parameters 14 to 17) is set. */
    bool hasClassConflict(size_t position, int32_t newEffectId) const;

    /** Category-0x0B placement; maxEffectSlots and the two device settings come from the
        connected pedal (0 slots while it is not connected). */
    bool isCategory11SlotBlocked(size_t position, int maxEffectSlots, bool setting10, bool setting11) const;
    bool isCategory11Full(bool setting10, bool setting11) const;

    /** The lowest position set aside for a category-0x04 effect (parameter 18), or -1. */
    int reservedPosition(uint32_t deviceModelId) const;
    bool isReservedPosition(size_t position, uint32_t deviceModelId, int maxEffectSlots) const;

    /** True when a category-0x1A effect id belongs to class 1 to 4. */
    static bool isInCategory1AClass(int32_t effectId, int effectClass);
};

/** The patch's compatibility against the pedal's (its patch support block): the
    generations share a bit, the model masks share a bit, the pedal holds as many
    positions, and for one shared model the pedal's version is not below the patch's. */
bool isPatchCompatible(const EffectCompatibility& device, const PatchRecord& record);
