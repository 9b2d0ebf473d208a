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

juce::Result parseOutsideJson(const juce::String& text, juce::var& parsed)
{
    const char* utf8 = text.toRawUTF8();
    if (!isJsonNestingWithin(utf8, std::strlen(utf8)))
    {
        parsed = juce::var();
        return juce::Result::fail("JSON nested too deeply");
    }
    return juce::JSON::parse(text, parsed);
}

juce::var parseOutsideJson(const juce::String& text)
{
    juce::var parsed;
    parseOutsideJson(text, parsed);
    return parsed;
}
