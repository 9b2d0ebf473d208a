// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>

// Packed patch data always travels with its checksum.
#include "devicelink/Crc32.h"

/** Packs 8-bit data for a SysEx body: each group of up to 7 bytes becomes a header byte
    holding their top bits (bit 6 for the first byte down to bit 0 for the seventh)
    followed by the bytes with bit 7 cleared. dst needs srcLength + ceil(srcLength / 7)
    bytes. Returns the number of bytes written. */
int pack7Bit(uint8_t* dst, const uint8_t* src, size_t srcLength);

/** Decodes a packed buffer of srcLength bytes into dst; returns the bytes decoded. A last
    group that is only a header decodes to nothing. */
int unpack7Bit(uint8_t* dst, const uint8_t* src, size_t srcLength);

/** Decodes exactly decodedLength bytes into dst, reading as much packed input as that
    takes (the caller guarantees it is there). */
void unpack7BitExact(uint8_t* dst, const uint8_t* src, size_t decodedLength);

/** The 32-bit value held in the five 7-bit groups at p, least significant first (only
    the low 4 bits of the fifth byte count). Reads exactly five bytes. */
uint32_t decodeUINT32_L7(const uint8_t* p);
