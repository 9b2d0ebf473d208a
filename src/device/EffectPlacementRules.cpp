// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/EffectPlacementRules.h"

#include "device/EffectCategory.h"
#include "device/PatchRecord.h"

namespace
{
/** Category of the effect that covers the position; 0 past the chain or for an empty one. */
uint32_t categoryAt(const PatchRecord& patch, size_t position)
{
    if (position >= patch.effectIds.size())
        return 0;
    int32_t id = patch.effectIds[position];
    // A continuation entry takes its category from the entry directly before it. The check for
    // position 0 keeps the index from wrapping.
    if (id == PatchRecord::continuationId && position > 0)
        id = patch.effectIds[position - 1];
    // The cast comes before the shift so that a negative id is not sign-extended: -1 gives 0xFF.
    return static_cast<uint32_t>(id) >> 24;
}
} // namespace

bool isEffectCompatible(const EffectCompatibility& effect, const EffectCompatibility& device)
{
    if ((effect.generationMask & device.generationMask) == 0)
        return false;
    const uint64_t shared = effect.modelMask & device.modelMask;
    if (shared == 0 || device.version < effect.version)
        return false;
    // One shared model is enough. If bits 0 and 2 are shared and the device's version is too low
    // for bit 0 but equal for bit 2, the effect fits.
    for (size_t bit = 0; bit < 64; ++bit)
        if (((shared >> bit) & 1u) != 0 && device.modelVersions[bit] >= effect.modelVersions[bit])
            return true;
    return false;
}

bool canPlaceEffect(const PatchRecord& patch, uint32_t effectId, size_t position,
                    const PlacementContext& context)
{
    if (effectId == 0xFFFFFFFFu)
        return false;
    // A full patch still allows replacement: with 9 of 9 positions used, position 8 goes on to the
    // category rules and position 9 is refused. With maxEffectSlots 0, every position past the
    // count is refused.
    if (position >= patch.positionCount &&
        patch.positionCount >= static_cast<uint32_t>(context.maxEffectSlots))
        return false;

    const uint32_t current = categoryAt(patch, position);
    const uint32_t category = effectId >> 24;
    const auto& params = patch.patchParams;

    if (category == EffectCategory::category1A)
        return !patch.hasClassConflict(position, static_cast<int32_t>(effectId));

    // The patch parameters are consulted only when the category changes. Putting a 0x1E effect
    // over another one is therefore allowed although params[6] is already set.
    if (category != current)
    {
        switch (category)
        {
        case EffectCategory::category1E:
            return params[6] == 0;
        case EffectCategory::category1F:
            return params[5] == 0;
        case EffectCategory::category0B:
            if (!context.setting10)
                return false;
            // The first place must be free, or else the second, which counts only with setting11.
            return params[3] == 0 || (context.setting11 && params[4] == 0);
        case EffectCategory::reserved:
        {
            if (!context.newerPedal)
                return true;
            const int reserved = patch.reservedPosition(context.deviceModelId);
            if (reserved < 0)
                return true;
            // The reserved position has to exist in the chain and be empty, whichever position was
            // asked for.
            return static_cast<size_t>(reserved) < patch.effectIds.size() &&
                   patch.effectIds[static_cast<size_t>(reserved)] == 0;
        }
        default:
            return true;
        }
    }

    if (category == EffectCategory::category0B)
        return !patch.isCategory11SlotBlocked(position, context.maxEffectSlots, context.setting10,
                                              context.setting11);
    return true;
}
