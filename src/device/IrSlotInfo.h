// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

/** One impulse-response slot of the pedal, as its IR information message lists it. */
struct IrSlotInfo
{
    /** The message's mask word for the slot's group of 32 slots: bit (slot % 32) set
        means the slot's name is also its IR effect's name. */
    uint32_t mask = 0;
    /** The slot's name as the pedal sent it (at most 9 bytes, up to the first zero). */
    std::string name;
};
