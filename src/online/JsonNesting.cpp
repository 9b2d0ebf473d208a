// SPDX-License-Identifier: GPL-3.0-or-later
#include "online/JsonNesting.h"

#include <cstring>

bool isJsonNestingWithin(const char* text, size_t size, int maxDepth)
{
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < size; ++i)
    {
        const char c = text[i];
        if (inString)
        {
            if (c == '\\')
                ++i; // the escaped character cannot end the string
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
        {
            if (++depth > maxDepth)
                return false;
        }
        else if ((c == ']' || c == '}') && depth > 0)
            --depth;
    }
    return true;
}

bool areJsonNumbersWithinInt64(const char* text, size_t size)
{
    // 18 digits always fit; a 19th may not.
    constexpr int mostDigits = 18;
    bool inString = false;
    // Digits after a number's point or exponent are read as a double, not counted.
    bool pastWholePart = false;
    int digits = 0;
    char previous = 0;
    for (size_t i = 0; i < size; previous = text[i], ++i)
    {
        const char c = text[i];
        if (inString)
        {
            if (c == '\\')
                ++i; // the escaped character cannot end the string
            else if (c == '"')
                inString = false;
            continue;
        }
        const bool digit = c >= '0' && c <= '9';
        if (digit)
        {
            if (!pastWholePart && ++digits > mostDigits)
                return false;
            continue;
        }
        const bool afterNumber = (previous >= '0' && previous <= '9') || pastWholePart;
        const bool exponentSign = (c == '-' || c == '+') && (previous == 'e' || previous == 'E');
        pastWholePart = afterNumber && (c == '.' || c == 'e' || c == 'E' || exponentSign);
        digits = 0;
        inString = c == '"';
    }
    return true;
}

juce::Result parseOutsideJson(const juce::String& text, juce::var& parsed)
{
    const char* utf8 = text.toRawUTF8();
    if (!isJsonNestingWithin(utf8, std::strlen(utf8)))
    {
        parsed = juce::var();
        return juce::Result::fail("JSON nested too deeply");
    }
    if (!areJsonNumbersWithinInt64(utf8, std::strlen(utf8)))
    {
        parsed = juce::var();
        return juce::Result::fail("JSON number too long");
    }
    return juce::JSON::parse(text, parsed);
}

juce::var parseOutsideJson(const juce::String& text)
{
    juce::var parsed;
    parseOutsideJson(text, parsed);
    return parsed;
}
