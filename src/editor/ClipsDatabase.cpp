// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ClipsDatabase.h"

namespace ClipsDatabase
{
juce::ValueTree read(const void*, size_t)
{
    return {};
}

juce::ValueTree makeEmpty()
{
    return juce::ValueTree("root");
}

bool isPlainFileName(const juce::String&)
{
    return false;
}

juce::String toFileName(const juce::String& clipName)
{
    return clipName;
}
} // namespace ClipsDatabase
