// SPDX-License-Identifier: GPL-3.0-or-later
#include "online/JsonNesting.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace
{
/** The characters as the framework's parser reads them: its decoder takes a stray UTF-8
    continuation byte for the ASCII character below it (0xB1 is read as "1", 0xA2 as a
    quote), so the checks look at what it will see, not at the bytes. */
std::u32string asTheParserReadsIt(const juce::String& text)
{
    std::u32string chars;
    chars.reserve(static_cast<size_t>(text.length()));
    for (auto p = text.getCharPointer(); !p.isEmpty();)
        chars.push_back(static_cast<char32_t>(p.getAndAdvance()));
    return chars;
}

/** Calls onOutside(i, lead) for every character outside a string ("..." or '...', as the
    parser takes both), and stops early when it returns false. After a minus the parser
    skips white space and takes the next character, whatever it is, for the number's first
    digit: such a character (lead true) opens no string and no bracket. */
template <typename Fn>
bool everyOutsideString(const std::u32string& chars, Fn onOutside)
{
    char32_t quote = 0;
    for (size_t i = 0; i < chars.size(); ++i)
    {
        const char32_t c = chars[i];
        if (quote != 0)
        {
            if (c == '\\')
                ++i; // the escaped character cannot end the string
            else if (c == quote)
                quote = 0;
        }
        else if (c == '"' || c == '\'')
            quote = c;
        else if (!onOutside(i, false))
            return false;
        else if (c == '-' && !(i > 0 && (chars[i - 1] == 'e' || chars[i - 1] == 'E')))
        {
            // Not an exponent's sign: a value begins here.
            size_t j = i + 1;
            for (; j < chars.size() &&
                   juce::CharacterFunctions::isWhitespace(static_cast<juce::juce_wchar>(chars[j]));
                 ++j)
                if (!onOutside(j, false))
                    return false;
            if (j < chars.size() && !onOutside(j, true))
                return false;
            i = j;
        }
    }
    return true;
}

bool nestingWithin(const std::u32string& chars, int maxDepth)
{
    int depth = 0;
    return everyOutsideString(chars,
                              [&](size_t i, bool lead)
                              {
                                  const char32_t c = chars[i];
                                  if (lead)
                                      return true;
                                  if (c == '[' || c == '{')
                                      return ++depth <= maxDepth;
                                  if ((c == ']' || c == '}') && depth > 0)
                                      --depth;
                                  return true;
                              });
}

bool numbersWithinLimits(const std::u32string& chars)
{
    // The parser reads a number's whole part into an int64 digit by digit, whatever follows
    // (a point, an exponent), and an exponent into an int: 18 and 9 digits always fit. A
    // first "digit" that is another character after a minus counts for what its code less
    // that of "0" can be: up to seven digits.
    constexpr int mostWholeDigits = 18;
    constexpr int leadWorth = 7;
    constexpr int mostExponentDigits = 9;
    enum class Part
    {
        none,
        whole,
        fraction,
        exponent
    };
    Part part = Part::none;
    int digits = 0;
    return everyOutsideString(
        chars,
        [&](size_t i, bool lead)
        {
            const char32_t c = chars[i];
            if (lead)
            {
                part = Part::whole;
                digits = c >= '0' && c <= '9' ? 1 : leadWorth;
                return true;
            }
            if (c >= '0' && c <= '9')
            {
                if (part == Part::none)
                    part = Part::whole;
                ++digits;
                return (part != Part::whole || digits <= mostWholeDigits) &&
                       (part != Part::exponent || digits <= mostExponentDigits);
            }
            const bool afterE = i > 0 && (chars[i - 1] == 'e' || chars[i - 1] == 'E');
            if (c == '.' && part == Part::whole)
                part = Part::fraction;
            else if ((c == 'e' || c == 'E') && (part == Part::whole || part == Part::fraction))
                part = Part::exponent;
            else if ((c == '+' || c == '-') && part == Part::exponent && digits == 0 && afterE)
                return true;
            else
                part = Part::none;
            digits = 0;
            return true;
        });
}

juce::String textOf(const char* text, size_t size)
{
    return juce::String::fromUTF8(text, static_cast<int>(std::min(size, static_cast<size_t>(INT32_MAX))));
}
} // namespace

bool isJsonNestingWithin(const char* text, size_t size, int maxDepth)
{
    return nestingWithin(asTheParserReadsIt(textOf(text, size)), maxDepth);
}

bool areJsonNumbersWithinLimits(const char* text, size_t size)
{
    return numbersWithinLimits(asTheParserReadsIt(textOf(text, size)));
}

juce::Result parseOutsideJson(const juce::String& received, juce::var& parsed)
{
    parsed = juce::var();
    // The parser steps over a broken sequence in some places and decodes it in others, so
    // no check could see what it sees: such a text (no JSON anyway) is refused. Copying it
    // by its characters would go wrong the same way (an overlong zero ends the count, not
    // the copy), so this is looked at first and the text is cut by its bytes.
    if (!juce::CharPointer_UTF8::isValidString(received.toRawUTF8(), std::numeric_limits<int>::max()))
        return juce::Result::fail("JSON text is not UTF-8");
    // A text made from bytes with a zero among them keeps what follows the zero, and the
    // parser reads on past it where every check stops: the text ends at its first zero.
    const char* raw = received.toRawUTF8();
    const juce::String text = juce::String::fromUTF8(raw, static_cast<int>(std::strlen(raw)));
    const auto chars = asTheParserReadsIt(text);
    if (!nestingWithin(chars, maxJsonNesting))
        return juce::Result::fail("JSON nested too deeply");
    if (!numbersWithinLimits(chars))
        return juce::Result::fail("JSON number too long");
    return juce::JSON::parse(text, parsed);
}

juce::var parseOutsideJson(const juce::String& text)
{
    juce::var parsed;
    parseOutsideJson(text, parsed);
    return parsed;
}
