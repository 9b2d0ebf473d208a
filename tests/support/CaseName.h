// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cctype>
#include <string>

/** The name of a parameterised test's case made from its description, as the test name
    allows it (letters and digits): "second half, bit 15" is "SecondHalfBit15". The names
    stay the same from build to build, unlike gtest's printout of the case's bytes. */
inline std::string caseName(const std::string& description)
{
    std::string name;
    bool wordStart = true;
    for (const char c : description)
    {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) == 0)
        {
            wordStart = true;
            continue;
        }
        name += wordStart ? static_cast<char>(std::toupper(byte)) : c;
        wordStart = false;
    }
    return name;
}
