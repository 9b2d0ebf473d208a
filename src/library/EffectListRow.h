// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <string>
#include <vector>

class EffectRecord;

/** One effect of the pedal's list as the effect list shows it: a copy, so the table
    never holds pointers into the device's effect list. */
struct EffectListRow
{
    int32_t category = 0;     ///< the top byte of effectId
    std::string categoryName; ///< UTF-8
    std::string name;         ///< display name, surrounding blanks trimmed
    std::string description;  ///< UTF-8
    float load = 0.0f;        ///< in the units of the pedal's processing capacity
    int32_t useCount = 0;     ///< patches of the pedal that use the effect
    bool favorite = false;
    int32_t state = 0; ///< EffectRecord::DeviceState
    uint32_t effectId = 0;
    juce::Colour colour;
    juce::Image icon; ///< may be invalid

    /** The row of a record, icon included. */
    static EffectListRow fromRecord(EffectRecord& record);

    /** False for the ids the list leaves out: the empty placeholder (0) and the
        categories 26, 27 (the pedal's impulse-response slots), 30 and 31. */
    static bool isListed(uint32_t effectId);
};

/** Sorts the rows by a column of the effect list (1 category, 2 effect, 3 power, 5 use,
    6 favourite); any other column leaves them as they are. Ties of the category, use and
    favourite orders fall back to ascending keys whatever the direction. */
void sortEffectListRows(std::vector<EffectListRow>& rows, int columnId, bool forwards);
