// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

/** Bit-packed field tables of the patch data.

    The fields of a table lie one after the other from bit 0 of byte 0, each least
    significant bit first; field k starts at the sum of the widths before it. */

/** The 12 fields of a "PPRM" patch parameter block (86 bits in 12 bytes). */
extern const std::vector<int> pprmFieldWidths;
/** The 26 fields of a "PRM2" patch parameter block (256 bits in 32 bytes). */
extern const std::vector<int> prm2FieldWidths;
/** The 21 fields of one 24-byte "EDTB" position record: on flag, effect id, 19 values. */
extern const std::vector<int> edtbFieldWidths;

/** Reads `count` fields (at most widths.size()) from data into values. Bytes past
    dataSize read as zero; values are unsigned. */
void unpackBitFields(int32_t* values, const uint8_t* data, size_t dataSize, size_t count,
                     const std::vector<int>& widths);

/** Zeroes the buffer and writes `count` fields (at most widths.size()) into it, each
    value masked to its width. Nothing is written past bufferSize. */
void packBitFields(uint8_t* buffer, size_t bufferSize, const int32_t* values, size_t count,
                   const std::vector<int>& widths);
