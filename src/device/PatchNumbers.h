// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

/** One group of a patch number as the pedal shows it ("0-F-8"). */
struct PatchDigitGroup
{
    /** The style values. */
    enum Style : int32_t
    {
        absent = 0,
        decimal = 1,
        lowerCase = 2,
        upperCase = 3
    };

    uint8_t offset = 0;
    uint8_t width = 0; ///< characters; 0 means no padding
    int32_t style = absent;
};

/** How the pedal numbers its patches (from its patch information). */
struct PatchNumbering
{
    uint16_t patchesPerGroup = 0;
    uint16_t patchesPerBank = 0;
    int32_t mode = 0;
    PatchDigitGroup groupDigits; ///< first group
    PatchDigitGroup bankDigits;  ///< middle group
    PatchDigitGroup patchDigits; ///< last group
};

/** The text of patch number n (counted from 0) as the pedal shows it. */
std::string getPatchNumberText(const PatchNumbering& numbering, int number);

/** Appends one group to text, after a "-" when both are non-empty: decimal digits
    zero-padded to width, or one or two letters space-padded to width. */
void appendNumberGroup(std::string& text, int value, int width, int32_t style);
