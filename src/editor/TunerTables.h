// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <optional>

/** What the tuner views show for the pedal's tuner bytes. Every index the pedal sends is
    clamped to the tables, so no value of the pedal reads outside them. */
namespace TunerTables
{
/** The note index that means "no note". */
constexpr int noNote = 12;

/** The 39 display names: three blocks of 13 (chromatic notes, guitar strings, bass
    strings), entry 12 of each "__". */
const std::array<const char*, 39>& displayNames();

/** The name for the tuner type (setting 13), the instrument kind and the note index (LSB).
    A type of 0 reads the chromatic block, any other the guitar block for kind 0 and the
    bass block for any other kind; an index outside 0..12 counts as 12 (no note). */
juce::String displayName(int tunerType, int instrumentKind, int lsb);

/** The deviation the colour tuner shows for an MSB (64 in tune); none for 0, for 127 and
    above and below 0. */
std::optional<float> colourDeviation(int msb);

/** Intensity 0..1 of colour segment 0..8 at deviation x (rounded, halves away from zero,
    clamped to -50..50); 0 for a segment outside 0..8. */
float segmentIntensity(int segment, float x);
} // namespace TunerTables
