// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/TunerTables.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace TunerTables
{
namespace
{
// Turns the pedal's tuner bytes into what a view can draw: a name from one flat table of three
// blocks, a deviation from the MSB, and a brightness for each colour segment. The deviations of
// colourDeviation and the x of segmentIntensity lie on the same scale, with 0 in tune. The
// functions keep no state between calls; the tables are constant and built on first use.
constexpr int blockSize = 13;
// One entry for each whole deviation from -50 to 50, so index 50 is in tune.
constexpr int profileLength = 101;
constexpr int segmentCount = 9;

using Profile = std::array<float, profileLength>;

/** Each segment lights along a run of deviations that starts at its index. */
std::array<Profile, segmentCount> makeProfiles()
{
    struct Run
    {
        // An index into the profile, that is deviation + 50: a start of 40 with 21 values covers
        // -10..10.
        int start;
        std::vector<float> values;
    };
    // Neighbouring runs overlap, so one segment fades while the next brightens: index 47 gives 0.3
    // in segment 3 and 1.0 in segment 4.
    const std::array<Run, segmentCount> runs{{
        {0,
         {0.6f, 0.6f, 0.6f, 0.6f, 0.6f, 0.6f, 1.0f, 1.0f, 1.0f, 1.0f, 0.8f, 0.8f, 0.8f, 0.6f, 0.6f, 0.6f,
          0.4f, 0.4f}},
        {10,
         {0.4f, 0.4f, 0.4f, 0.6f, 0.6f, 0.6f, 0.8f, 0.8f, 1.0f, 1.0f, 1.0f, 1.0f, 0.8f, 0.8f, 0.6f, 0.6f,
          0.4f, 0.4f}},
        {20,
         {0.4f, 0.4f, 0.6f, 0.6f, 0.8f, 0.8f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.8f, 0.8f, 0.6f, 0.6f,
          0.4f, 0.4f}},
        {30,
         {0.4f, 0.4f, 0.6f, 0.6f, 0.8f, 0.8f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.9f, 0.8f, 0.7f, 0.6f, 0.5f,
          0.4f, 0.3f}},
        {40, {0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f, 1.0f, 1.0f, 1.0f,
              1.0f, 1.0f, 1.0f, 0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f}},
        {53,
         {0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.8f, 0.8f, 0.6f, 0.6f,
          0.4f, 0.4f}},
        {63,
         {0.4f, 0.4f, 0.6f, 0.6f, 0.8f, 0.8f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.8f, 0.8f, 0.6f, 0.6f,
          0.4f, 0.4f}},
        {73,
         {0.4f, 0.4f, 0.6f, 0.6f, 0.8f, 0.8f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.6f, 0.6f, 0.6f, 0.4f,
          0.4f, 0.4f}},
        {83,
         {0.4f, 0.4f, 0.6f, 0.6f, 0.6f, 0.8f, 0.8f, 0.8f, 1.0f, 1.0f, 1.0f, 1.0f, 0.6f, 0.6f, 0.6f, 0.6f,
          0.6f, 0.6f}},
    }};
    std::array<Profile, segmentCount> profiles{};
    for (size_t s = 0; s < runs.size(); ++s)
    {
        profiles[s].fill(0.0f);
        for (size_t i = 0; i < runs[s].values.size(); ++i)
        {
            const size_t at = static_cast<size_t>(runs[s].start) + i;
            // The last run ends at 83 + 17 = 100, the final index; values of a longer run would be
            // dropped here.
            if (at < profiles[s].size())
                profiles[s][at] = runs[s].values[i];
        }
    }
    return profiles;
}
} // namespace

const std::array<const char*, 39>& displayNames()
{
    static const std::array<const char*, 39> names{
        "A", "A#", "B", "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "__", // chromatic
        "",  "1",  "2", "3", "4",  "5", "6",  "7", "",  "",   "",  "",   "__", // guitar strings
        "",  "HC", "1", "2", "3",  "4", "LB", "",  "",  "",   "",  "",   "__", // bass strings
    };
    return names;
}

juce::String displayName(int tunerType, int instrumentKind, int lsb)
{
    // Type 1, kind 0 and LSB 3 read entry 1 * 13 + 3 = 16, the string "3".
    const int block = tunerType == 0 ? 0 : (instrumentKind == 0 ? 1 : 2);
    const int note = (lsb < 0 || lsb > noNote) ? noNote : lsb;
    return juce::String(displayNames()[static_cast<size_t>(block * blockSize + note)]);
}

std::optional<float> colourDeviation(int msb)
{
    if (msb <= 0 || msb >= 127)
        return std::nullopt;
    const auto b = static_cast<float>(msb);
    // The tests run upwards and check only their upper bound, so their order matters. Steps get
    // finer towards the middle: 50 gives -1, 51 gives -0.9, 60 gives -0.08, 68 gives 0.08 and 78
    // gives 1.
    if (msb <= 50)
        return b - 51.0f;
    if (msb <= 59)
        return (b - 50.0f) * 0.1f - 1.0f;
    // Returned exactly, because the formula below could leave a rounding remainder.
    if (msb == 64)
        return 0.0f;
    if (msb <= 68)
        return (b - 59.0f) * 0.02f - 0.1f;
    if (msb <= 77)
        return (b - 69.0f) * 0.1f + 0.1f;
    return b - 77.0f;
}

float segmentIntensity(int segment, float x)
{
    static const std::array<Profile, segmentCount> profiles = makeProfiles();
    // NaN and infinity have no int value, so they must be caught before the cast below.
    if (segment < 0 || segment >= segmentCount || !std::isfinite(x))
        return 0.0f;
    // An x of -2.5 rounds to -3 and reads index 47.
    const int index = std::clamp(static_cast<int>(std::round(x)) + 50, 0, profileLength - 1);
    return profiles[static_cast<size_t>(segment)][static_cast<size_t>(index)];
}
} // namespace TunerTables
