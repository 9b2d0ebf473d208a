// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/TunerTables.h"

namespace TunerTables
{
const std::array<const char*, 39>& displayNames()
{
    static const std::array<const char*, 39> names{};
    return names;
}

juce::String displayName(int, int, int)
{
    return {};
}

std::optional<float> colourDeviation(int)
{
    return {};
}

float segmentIntensity(int, float)
{
    return 0.0f;
}
} // namespace TunerTables
