// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

/** A text that tells a count, in its wording for one or for more ("1 file was", "2 files
    were"). Both wordings are translated by the caller and hold %1 for the count. */
inline juce::String countedText(int count, const juce::String& one, const juce::String& many)
{
    return (count == 1 ? one : many).replace("%1", juce::String(count));
}

/** A part of a whole told as "%1 of %2": ofOne when the whole is one thing (it names no
    numbers), oneOfMany when the part is one, else manyOfMany. */
inline juce::String partText(int part, int whole, const juce::String& ofOne, const juce::String& oneOfMany,
                             const juce::String& manyOfMany)
{
    const auto& text = whole == 1 ? ofOne : part == 1 ? oneOfMany : manyOfMany;
    return text.replace("%1", juce::String(part)).replace("%2", juce::String(whole));
}
