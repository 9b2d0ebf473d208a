// SPDX-License-Identifier: GPL-3.0-or-later
#include "online/VersionNumber.h"

// Takes fields off the right end until no text is left; an empty version gives 0.
uint64_t versionToNumber(juce::String version)
{
    double result = 0.0;
    double weight = 1.0;
    while (version.isNotEmpty())
    {
        const auto field = static_cast<uint32_t>(version.getTrailingIntValue());
        // Fields stay apart only below 100: "1.100" and "2.0" both give 200.
        result += static_cast<double>(field) * weight;
        const int dot = version.lastIndexOfChar('.');
        // Without a dot this was the first field, and the emptied text ends the loop.
        version = dot < 0 ? juce::String() : version.substring(0, dot);
        weight *= 100.0;
    }
    return static_cast<uint64_t>(result);
}
