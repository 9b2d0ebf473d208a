// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/DottedVersion.h"

// Splits both versions at the dots and lets the first differing field decide: "1.10" against "1.9"
// gives 1, because 10 exceeds 9.
int compareDottedVersions(const juce::String& a, const juce::String& b)
{
    const auto fieldsA = juce::StringArray::fromTokens(a.trim(), ".", "");
    const auto fieldsB = juce::StringArray::fromTokens(b.trim(), ".", "");
    const int count = juce::jmax(fieldsA.size(), fieldsB.size());
    for (int i = 0; i < count; ++i)
    {
        // An index past the end yields an empty string, which reads as 0.
        const auto valueA = fieldsA[i].retainCharacters("0123456789").getLargeIntValue();
        const auto valueB = fieldsB[i].retainCharacters("0123456789").getLargeIntValue();
        if (valueA != valueB)
            return valueA < valueB ? -1 : 1;
    }
    return 0;
}
