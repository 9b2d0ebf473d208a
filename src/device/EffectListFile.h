// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

/** The pedal's effect list ("FLST_SEQ.KT2"): 26-byte rows grouped in sections, one
    section per category.

        section start  ">>>" 0, category uint32 LE, 18 zero bytes
        effect row     name[13] version[4] favourite[1] active[1] id uint32 LE, 3 bytes kept
        section end    "<<<" 0, 22 zero bytes

    A row whose first byte is 0xFF is the placeholder of a section that holds no effect
    yet. Every reader here checks its offsets against the block's size, so a damaged list
    from the pedal finds nothing rather than reading past its end. */
class EffectListFile
{
public:
    static constexpr const char* fileName = "FLST_SEQ.KT2";
    static constexpr size_t rowSize = 26;
    static constexpr size_t nameLength = 13;
    static constexpr size_t versionOffset = 13;
    static constexpr size_t versionLength = 4;
    static constexpr size_t favoriteOffset = 17;
    static constexpr size_t activeOffset = 18;
    static constexpr size_t idOffset = 19;
    static constexpr size_t tailOffset = 23;
    static constexpr uint8_t placeholderByte = 0xFF;

    using Row = std::array<uint8_t, rowSize>;

    /** The row's name: bytes up to the first zero, at most 13. */
    static std::string getRowName(const uint8_t* row);
    /** The row's version text: bytes 13.. up to the first zero, at most 4. */
    static std::string getRowVersionText(const uint8_t* row);
    static uint32_t getRowEffectId(const uint8_t* row);

    /** The position of the row of an effect, or false when the list has none.
        With sameCategoryOnly, sections of other categories than the id's top byte are
        passed over; with firstRowOfSection, the first row of the first matching section
        that holds a row is taken whatever its id (where a new effect is placed from). */
    static bool findRow(const juce::MemoryBlock& list, uint32_t effectId, bool sameCategoryOnly,
                        bool firstRowOfSection, size_t& position);

    /** Adds a section for the id's category right behind the last section end: the end
        row completed after it, the start row, a placeholder row and a 4-byte end marker
        (78 bytes in all). False, nothing changed, when the list has no section end. */
    static bool addSection(juce::MemoryBlock& list, uint32_t effectId);

    /** Where a new row for effectId goes when the row at rowPosition was found for it:
        behind the last following row of the section with a smaller non-zero id, else at
        rowPosition. False when a following row of the section already has the id.
        lastRowRead gets the position of the last whole row looked at. */
    static bool findInsertPosition(const juce::MemoryBlock& list, size_t rowPosition, uint32_t effectId,
                                   size_t& insertAt, size_t& lastRowRead);

    /** A row with the given fields (texts zero-padded or cut) and the 3 kept bytes. */
    static Row makeRow(const std::string& moduleFileName, const std::string& versionText, uint8_t favorite,
                       uint32_t effectId, const uint8_t* keptBytes);

    /** True when a whole row starts at position. */
    static bool hasRowAt(const juce::MemoryBlock& list, size_t position)
    {
        return position + rowSize <= list.getSize();
    }
    static uint8_t* rowAt(juce::MemoryBlock& list, size_t position)
    {
        return static_cast<uint8_t*>(list.getData()) + position;
    }
    static const uint8_t* rowAt(const juce::MemoryBlock& list, size_t position)
    {
        return static_cast<const uint8_t*>(list.getData()) + position;
    }
};
