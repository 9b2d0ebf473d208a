// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/PatchNumbers.h"

#include <cstdio>

namespace
{
// Turns a patch number counted from zero into display text. getPatchNumberText chooses by mode
// between a plain three-digit number and up to three groups, whose values come from dividing by
// the group and bank sizes. Each group passes through appendGroup, which skips an absent style and
// adds the offset, to appendNumberGroup, which formats and joins it.
std::string threeDigits(int value)
{
    char buffer[16];
    std::snprintf(buffer, sizeof(buffer), "%03d", value);
    return buffer;
}

void appendGroup(std::string& text, const PatchDigitGroup& group, int value)
{
    if (group.style != PatchDigitGroup::absent)
        appendNumberGroup(text, value + group.offset, group.width, group.style);
}
} // namespace

void appendNumberGroup(std::string& text, int value, int width, int32_t style)
{
    std::string group;
    if (style == PatchDigitGroup::decimal)
    {
        group = std::to_string(value);
        if (static_cast<int>(group.size()) < width)
            group.insert(0, static_cast<size_t>(width) - group.size(), '0');
    }
    else
    {
        const char base = style == PatchDigitGroup::lowerCase ? 'a' : 'A';
        if (value <= 25)
            group += static_cast<char>(base + value);
        else
        {
            // Two letters start at 26, hence the minus one: in upper case 26 gives AA and 27 gives
            // AB.
            group += static_cast<char>(value / 26 - 1 + base);
            group += static_cast<char>(value % 26 + base);
        }
        if (static_cast<int>(group.size()) < width)
            group.insert(0, static_cast<size_t>(width) - group.size(), ' ');
    }
    if (!text.empty() && !group.empty())
        text += '-';
    text += group;
}

std::string getPatchNumberText(const PatchNumbering& numbering, int number)
{
    const int mode = numbering.mode;
    if (mode != 0 && mode != 3)
        return threeDigits(mode == 2 ? number + 1 : number);

    const int perGroup = numbering.patchesPerGroup;
    const int perBank = numbering.patchesPerBank;
    // Also keeps the divisions below from dividing by zero; patch 0 then reads 001.
    if (perGroup == 0 || perBank == 0)
        return threeDigits(number + 1);

    std::string text;
    appendGroup(text, numbering.groupDigits, number / perGroup);
    appendGroup(text, numbering.bankDigits, (number % perGroup) / perBank);
    // Mode 3 shows the whole number here, not the remainder within the bank.
    appendGroup(text, numbering.patchDigits, mode == 3 ? number : (number % perGroup) % perBank);
    return text;
}
