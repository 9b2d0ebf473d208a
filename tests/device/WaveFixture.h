// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

/** A mono 16-bit PCM wave file: "RIFF" size "WAVE", a "fmt " chunk, a "data" chunk. */
inline std::vector<uint8_t> makeWave(size_t samples, uint8_t seed)
{
    std::vector<uint8_t> out;
    // Shifts put the low byte first, as RIFF requires, whatever the host's byte order.
    const auto u32 = [&out](uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    const auto u16 = [&out](uint16_t v)
    {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    };
    const auto tag = [&out](const char* t) { out.insert(out.end(), t, t + 4); };
    const uint32_t dataBytes = static_cast<uint32_t>(samples * 2);
    tag("RIFF");
    // Counts what follows this field: 4 for the form tag, 24 for the format chunk, 8 for the data
    // header; 100 samples give 236.
    u32(36 + dataBytes);
    tag("WAVE");
    tag("fmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(44100);
    u32(88200);
    u16(2);
    u16(16);
    tag("data");
    u32(dataBytes);
    // Values wrap at 65536 and depend only on index and seed: seed 1 starts 31, 1008.
    for (size_t i = 0; i < samples; ++i)
        u16(static_cast<uint16_t>(i * 977 + seed * 31u));
    return out;
}
