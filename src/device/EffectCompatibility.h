// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>

/** What an effect module needs of a pedal, or what a pedal offers: the same block is
    read from a module file's header and from the pedal's "Support KDL" reply. */
struct EffectCompatibility
{
    uint64_t modelMask = 0;                  ///< one bit per model
    std::array<uint8_t, 64> modelVersions{}; ///< one version byte per bit of modelMask
    uint32_t generationMask = 0;             ///< hardware generations; the highest set bit is the generation
    uint8_t version = 0;

    /** Index of the highest set bit of generationMask; 0 when none is set. */
    int getGeneration() const
    {
        int generation = 0;
        for (int bit = 0; bit < 32; ++bit)
            if ((generationMask >> bit) & 1u)
                generation = bit;
        return generation;
    }
};
