// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/DeviceEffectParam.h"

#include <cstdint>
#include <string>

/** One knob of an effect's pedal view. The fields from name to flag3 are copied from the
    pedal's display texts of the unit (DisplayParamEntry). */
struct EffectViewParamInfo
{
    std::string name;      ///< as the pedal displays it, or "Dummy" past the effect's parameters
    std::string valueText; ///< as the pedal displays it, or the tempo in decimal
    int32_t glyph = 0;
    uint8_t multiplier = 0;
    uint8_t flag1 = 0;
    uint8_t flag2 = 0;
    uint8_t flag3 = 0;
    /** The parameter as the pedal's parameter information describes it. */
    DeviceEffectParam range;
    int32_t value = 0;
    /** Index into the effect's parameters and the slot's values. */
    uint8_t paramIndex = 0;
    /** The knob stands for the pedal's tempo. */
    bool showsTempo = false;
};
