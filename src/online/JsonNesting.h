// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

/** JSON from outside (server lists, module files) goes through here before the
    framework's parser, which recurses once per nesting level: a text of a few ten
    thousand "[" would overflow the stack. No real list or module nests anywhere near
    maxJsonNesting levels. */
constexpr int maxJsonNesting = 32;

/** True when no array or object in the text (brackets inside strings aside) lies deeper
    than maxDepth levels. A cheap byte scan; it says nothing about the text's validity. */
bool isJsonNestingWithin(const char* text, size_t size, int maxDepth = maxJsonNesting);

/** True when no number in the text (strings aside) has more digits than the framework's
    parser can hold where it reads them: it reads a whole part into a 64-bit integer as it
    goes, whatever follows, and an exponent into an int, and overflows them. No list or
    module carries such a number. */
bool areJsonNumbersWithinLimits(const char* text, size_t size);

/** The parsed text, or a void var (as for a text that is not JSON) when it nests deeper
    than maxJsonNesting, holds a number past the parser's limits or is not well-formed
    UTF-8. */
juce::var parseOutsideJson(const juce::String& text);

/** The same with the parser's result: a failed one for such a text. */
juce::Result parseOutsideJson(const juce::String& text, juce::var& parsed);
