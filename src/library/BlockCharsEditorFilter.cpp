// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/BlockCharsEditorFilter.h"

// Strips the blocked characters from incoming text only, so "a/b:c" arrives as "abc".
juce::String BlockCharsEditorFilter::filterNewText(juce::TextEditor&, const juce::String& newInput)
{
    return newInput.removeCharacters("\\/:*?\"<>|");
}
