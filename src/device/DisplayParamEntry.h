// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

/** One parameter of a unit as the pedal shows it on its screen: the name record and the
    value record of the pedal's display texts land in the same entry. */
struct DisplayParamEntry
{
    std::string name;
    std::string valueText;
    /** Up to four glyph bytes of the pedal's display font, the first in the highest used
        byte; 0 when the value is plain text. */
    int glyph = 0;
    /** The number after an "x" that follows a glyph. */
    uint8_t multiplier = 0;
    bool flag1 = false;
    bool flag2 = false;
    bool flag3 = false;
};
