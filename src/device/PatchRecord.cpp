// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/PatchRecord.h"

#include "device/EffectCollection.h"
#include "device/EffectRecord.h"
#include "device/PatchChunks.h"
#include "device/PatchData.h"
#include "device/ShiftJis.h"

#include <algorithm>

namespace
{
// Works on one patch record: finds the effects its ids name, writes edited text back into the raw
// data and applies placement and compatibility rules. Two ways of counting meet here: effectIds
// has an entry per position, while slots and the list from slotEffectIds have one per effect, so a
// wide effect takes two positions but one slot. getSlotAtPosition converts a position to a slot,
// and the checks that look at the effect already in place call it first. Masks in patchParams are
// tested by position, not by slot.
int categoryOf(int32_t effectId)
{
    return static_cast<int>((static_cast<uint32_t>(effectId) >> 24) & 0xFF);
}

bool bitSet(int32_t mask, size_t bit)
{
    // The range test must come first, since shifting a 32-bit value by 32 or more is undefined.
    return bit < 32 && ((static_cast<uint32_t>(mask) >> bit) & 1u) != 0;
}

/** The effect ids of the slots: every position that is not a continuation. */
std::vector<int32_t> slotEffectIds(const std::vector<int32_t>& effectIds)
{
    std::vector<int32_t> ids;
    for (const int32_t id : effectIds)
        if (id != PatchRecord::continuationId)
            ids.push_back(id);
    return ids;
}

// Indexes into patchParams. The four class masks follow one another, so class c is at 14 + c - 1
// and class 4 at 17.
constexpr size_t firstClassMaskParam = 14;
constexpr size_t reservedPositionParam = 18;
constexpr size_t firstCategory0BMaskParam = 3;
constexpr size_t secondCategory0BMaskParam = 4;
} // namespace

std::vector<EffectRecord*> PatchRecord::getEffects(EffectCollection& deviceEffects, EffectRecord& bypass,
                                                   EffectRecord& invalid) const
{
    std::vector<EffectRecord*> result;
    for (const int32_t id : effectIds)
    {
        if (id == continuationId)
            continue;
        EffectRecord* effect = deviceEffects.findById(static_cast<uint32_t>(id), 0, true);
        // Callers index this list by slot, so an unknown effect still takes its place.
        if (effect == nullptr)
            effect = id == 0 ? &bypass : &invalid;
        result.push_back(effect);
    }
    return result;
}

// Unlike getEffects, this skips ids without a match, so an index into the result is not a slot
// number.
std::vector<EffectRecord*> PatchRecord::findServerEffects(EffectCollection* modelEffects) const
{
    std::vector<EffectRecord*> result;
    if (modelEffects == nullptr)
        return result;
    for (const int32_t id : effectIds)
        if (EffectRecord* effect = modelEffects->findLocal(static_cast<uint32_t>(id)))
            result.push_back(effect);
    return result;
}

// A list that is already filled is taken as it stands and not checked again, so it has to be
// emptied before a changed pedal state can show. An effect used at two positions is entered twice.
bool PatchRecord::hasMissingEffects(EffectCollection* modelEffects)
{
    if (!missingEffectIds.empty())
        return true;
    for (EffectRecord* effect : findServerEffects(modelEffects))
        if (effect->deviceState != EffectRecord::onDevice)
            missingEffectIds.push_back(static_cast<int32_t>(effect->effectId));
    return !missingEffectIds.empty();
}

void PatchRecord::updateData(bool english)
{
    // The name is written straight into the block, so a block too short to hold the whole name
    // field is left alone, and the comment with it.
    if (rawData == nullptr || rawData->getSize() < PatchHeader::name + PatchHeader::nameLength)
        return;
    // Snapshots and undo copies share the block; they must keep their bytes.
    if (rawData.use_count() > 1)
        rawData = std::make_shared<juce::MemoryBlock>(*rawData);

    // The data pointer is taken only after the block may have been replaced above; one fetched
    // earlier would write into the shared bytes.
    copyNameBytes(name, static_cast<uint8_t*>(rawData->getData()) + PatchHeader::name);
    if (english)
        replaceChunk(*rawData, makeTag("TXE1"), comment);
    else
        replaceChunk(*rawData, makeTag("TXJ1"), convertShiftJisToUtf8(comment, false));
}

size_t PatchRecord::getSlotAtPosition(size_t position) const
{
    if (position == 0)
        return 0;
    size_t start = 0;
    // A slot starts at a position no lower than its own index, so slots before the position are
    // enough to search. With a wide slot 0 and a single slot 1, position 1 gives slot 0, position
    // 2 gives slot 1, and position 3 falls through and returns 3, which is past the slot list.
    for (size_t i = 0; i < slots.size() && i < position; ++i)
    {
        const size_t covered = slots[i].wide ? 2 : 1;
        if (position >= start && position < start + covered)
            return i;
        start += covered;
    }
    return position;
}

bool PatchRecord::isInCategory1AClass(int32_t effectId, int effectClass)
{
    // Classes overlap: 0x1A000012 is in all four, 0x1A000015 in the first two.
    static const std::vector<uint32_t> classes[4] = {
        {0x1A000010, 0x1A000012, 0x1A000013, 0x1A000015, 0x1A000020, 0x1A000023},
        {0x1A000011, 0x1A000012, 0x1A000014, 0x1A000015},
        {0x1A000010, 0x1A000012, 0x1A000016, 0x1A000018, 0x1A000020, 0x1A000026},
        {0x1A000011, 0x1A000012, 0x1A000017, 0x1A000018},
    };
    if (effectClass < 1 || effectClass > 4)
        return false;
    const auto& ids = classes[effectClass - 1];
    return std::find(ids.begin(), ids.end(), static_cast<uint32_t>(effectId)) != ids.end();
}

// Only classes that the change newly joins count. Replacing 0x1A000010 (classes 1 and 3) with
// 0x1A000012 adds classes 2 and 4, so it conflicts only when parameter 15 or 17 is non-zero.
bool PatchRecord::hasClassConflict(size_t position, int32_t newEffectId) const
{
    const std::vector<int32_t> ids = slotEffectIds(effectIds);
    const size_t slot = getSlotAtPosition(position);
    const bool hasOld = slot < ids.size();
    for (int c = 1; c <= 4; ++c)
    {
        const bool oldInClass = hasOld && isInCategory1AClass(ids[slot], c);
        if (isInCategory1AClass(newEffectId, c) && !oldInClass &&
            patchParams[firstClassMaskParam + static_cast<size_t>(c - 1)] != 0)
            return true;
    }
    return false;
}

bool PatchRecord::isCategory11SlotBlocked(size_t position, int maxEffectSlots, bool setting10,
                                          bool setting11) const
{
    if (maxEffectSlots <= 0 || position >= static_cast<size_t>(maxEffectSlots))
        return false;
    const std::vector<int32_t> ids = slotEffectIds(effectIds);
    const size_t slot = getSlotAtPosition(position);
    // The 11 in the method's name is decimal for category 0x0B. Another category, or a position
    // past the effects, is not blocked.
    if (slot >= ids.size() || categoryOf(ids[slot]) != 0x0B)
        return false;
    if (!setting10)
        return true;
    // With setting10 on, the position's bit in the first mask is enough; the second mask counts
    // only when setting11 is on too.
    const bool inFirst = bitSet(patchParams[firstCategory0BMaskParam], position);
    const bool inSecond = setting11 && bitSet(patchParams[secondCategory0BMaskParam], position);
    return !inFirst && !inSecond;
}

// Each enabled setting gives one mask, and a non-zero mask is taken. Without setting10 the answer
// is true whatever the masks hold.
bool PatchRecord::isCategory11Full(bool setting10, bool setting11) const
{
    return !setting10 || (patchParams[firstCategory0BMaskParam] != 0 &&
                          (!setting11 || patchParams[secondCategory0BMaskParam] != 0));
}

int PatchRecord::reservedPosition(uint32_t deviceModelId) const
{
    if (deviceModelId == modelWithoutReservedPosition || positionCount == 0)
        return -1;
    // Stops at 32 because the mask has no more bits, even if positionCount is larger.
    for (uint32_t p = 0; p < positionCount && p < 32; ++p)
        if (bitSet(patchParams[reservedPositionParam], p))
            return static_cast<int>(p);
    return -1;
}

bool PatchRecord::isReservedPosition(size_t position, uint32_t deviceModelId, int maxEffectSlots) const
{
    // Tested before the range check, so this model gets false even while maxEffectSlots is 0.
    if (deviceModelId == modelWithoutReservedPosition)
        return false;
    // Past the pedal's positions (or while none is connected) every position counts as set.
    if (maxEffectSlots <= 0 || position >= static_cast<size_t>(maxEffectSlots))
        return true;
    return bitSet(patchParams[reservedPositionParam], position);
}

bool isPatchCompatible(const EffectCompatibility& device, const PatchRecord& record)
{
    const EffectCompatibility& patch = record.compatibility;
    if ((device.generationMask & patch.generationMask) == 0)
        return false;
    const uint64_t shared = device.modelMask & patch.modelMask;
    if (shared == 0 || device.version < patch.version)
        return false;
    // One shared model with a sufficient version is enough: if bits 3 and 5 are shared and only
    // bit 5 passes, the patch is compatible.
    for (int bit = 0; bit < 64; ++bit)
        if (((shared >> bit) & 1u) != 0 &&
            device.modelVersions[static_cast<size_t>(bit)] >= patch.modelVersions[static_cast<size_t>(bit)])
            return true;
    return false;
}
