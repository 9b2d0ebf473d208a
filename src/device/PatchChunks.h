// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/** Little-endian stores and loads, and the chunk and marker searches shared by the
    patch, effect-module and device effect-list readers.

    A chunk is a 4-character tag, a uint32 size and that many data bytes. Tags are
    compared as 4-byte little-endian values (makeTag("PTCF")). Every search here is
    bounded by the data: nothing is read past `size`. */

/** The tag value of a 4-character chunk name, as it lies in the data. */
constexpr uint32_t makeTag(const char (&text)[5])
{
    return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) |
           static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[3])) << 24;
}

void writeUInt32LE(uint8_t* destination, uint32_t value);
uint32_t readUInt32LE(const uint8_t* source);
uint64_t readUInt64LE(const uint8_t* source);

/** Index of the highest set bit, 31 down to 0; 0 when no bit is set (so 0 and 1 both give 0). */
int highestSetBit(uint32_t value);

/** Searches `tag` byte by byte from `start` on. A match counts only when its size field
    and its whole data lie within the data (a stray match with a wild size is passed
    over). On a match stores the chunk's size, the offset of its data (when dataOffset
    is given) and returns a pointer to the data; null when there is none. */
const uint8_t* findChunk(const uint8_t* data, size_t size, size_t start, uint32_t tag, uint32_t& chunkSize,
                         size_t* dataOffset = nullptr);

/** The bytes up to the first zero byte, at most maxLength of them. */
std::string readBoundedText(const uint8_t* bytes, size_t maxLength);

/** The brace-balanced JSON object that follows the first occurrence of `tag`: copying
    starts at the first '{' from 8 bytes after the tag (from the last 4 bytes of the data
    when the tag is absent) and ends with the brace that closes it. Empty when no '{'
    follows. */
std::string extractTaggedJson(const uint8_t* data, size_t size, uint32_t tag);

/** One 26-byte record of the pedal's effect-list file; bytes 19 to 22 are its effect id. */
using EffectListRecord = std::array<uint8_t, 26>;

/** Every record with a non-zero effect id in the sections of an effect-list file. */
std::vector<EffectListRecord> scanEffectListRecords(const uint8_t* data, size_t size);

/** The last end marker (3C 3C 3C 00) of an effect-list file and, through offset, the
    offset just behind it; null when there is none. */
const uint8_t* findLastListEndMarker(const uint8_t* data, size_t size, size_t& offset);
