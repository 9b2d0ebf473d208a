// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/EffectCompatibility.h"

#include <cstddef>
#include <cstdint>

struct PatchRecord;

/** What the connected pedal contributes to the placement rules. */
struct PlacementContext
{
    int maxEffectSlots = 0;  ///< 11 or 9; 0 while no pedal is connected
    bool newerPedal = false; ///< bit 1 of the patch support flags
    bool setting10 = false;  ///< category-0x0B effects may be placed
    bool setting11 = false;  ///< a second category-0x0B effect may be placed
    uint32_t deviceModelId = 0;
};

/** True when a module fits a pedal: the generations share a bit, the models share a bit,
    the pedal's version is not below the module's, and for one shared model the pedal's
    model version is not below the module's. */
bool isEffectCompatible(const EffectCompatibility& effect, const EffectCompatibility& device);

/** Whether the effect may go to `position` of the patch (in place of what is there, or
    appended when the position is past the chain), by the category rules of the pedal. */
bool canPlaceEffect(const PatchRecord& patch, uint32_t effectId, size_t position,
                    const PlacementContext& context);
