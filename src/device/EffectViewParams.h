// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/EffectViewParamInfo.h"

#include <cstdint>
#include <string>
#include <vector>

/** What one pedal view of the editor shows for a unit position of the editing patch;
    filled by QV::refreshEffectParameters. A plain value. */
struct EffectViewParams
{
    /** Bits of flags. */
    enum Flag : int32_t
    {
        emptyPosition = 0x1,  ///< past the pedal's slots, or nothing at the position
        maskedByParam0 = 0x4, ///< patch parameter 0 marks the position
        maskedByParam1 = 0x8,
        maskedByParam2 = 0x10,
        tempoPosition = 0x20,  ///< category 0x1E position (patch parameter 6)
        infoFlag0 = 0x40,      ///< module info flag bit 0
        looperPosition = 0x80, ///< category 0x1F position (patch parameter 5)
        infoFlag2 = 0x100,     ///< module info flag bit 2
        category11Blocked = 0x200,
        specialEffect = 0x400 ///< the effect id 0x0BFFFFF0
    };

    std::string name;
    std::string categoryName;
    uint8_t on = 0;
    uint8_t onSecond = 0;
    uint8_t secondOff = 0;
    uint8_t valid = 0;
    int32_t flags = 0;
    int32_t effectId = 0;
    int32_t category = 0;
    int32_t slot = 0;
    int32_t position = 0;
    int32_t looperState = 0;
    /** Four knobs, in knob order. */
    std::vector<EffectViewParamInfo> params;
};
