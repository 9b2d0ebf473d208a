// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

/** One effect parameter as the pedal's parameter information describes it. The values
    other than maxValue and the flag bits the views read are kept as received. */
struct DeviceEffectParam
{
    uint16_t maxValue = 0; ///< largest value; the smallest is always 0
    uint16_t secondValue = 0;
    uint16_t thirdValue = 0;
    uint32_t flags = 0; ///< bits 12, 15 and 16 steer how the parameter is shown
};
