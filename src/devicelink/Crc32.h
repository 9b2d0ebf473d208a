// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>

/** The checksum the pedal puts on patch data: the reflected CRC-32 (polynomial
    0xEDB88320) started at 0xFFFFFFFF and not inverted at the end, i.e. the bitwise
    complement of the usual CRC-32 of the same bytes. "abc" gives 0xCADBBE3D, no bytes
    0xFFFFFFFF. */
uint32_t crc32(const uint8_t* data, size_t length);

/** One byte's step of crc32(): feed the previous value and the next byte. */
uint32_t crc32Update(uint32_t crc, uint8_t byte);
