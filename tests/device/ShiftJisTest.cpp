// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/ShiftJis.h"

#include <gtest/gtest.h>

// The flag picks the direction: true reads code page bytes and returns UTF-8, false goes the other
// way. Each pair is checked in both directions, so the table holds nothing but text that survives
// the round trip.
TEST(ShiftJis, ConvertsBothWays)
{
    const struct
    {
        const char* utf8;
        const char* cp932;
    } cases[] = {
        {"日本語", "\x93\xFA\x96\x7B\x8C\xEA"},
        {"ｱｲ", "\xB1\xB2"},             // half-width katakana, one byte each
        {"C:\\x ～", "C:\\x \x81\x60"}, // 0x5C stays a backslash; the wave dash of this code page
        {"①", "\x87\x40"},              // NEC row
        {"plain ASCII", "plain ASCII"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(convertShiftJisToUtf8(c.cp932, true), c.utf8) << c.utf8;
        EXPECT_EQ(convertShiftJisToUtf8(c.utf8, false), c.cp932) << c.utf8;
    }
    EXPECT_EQ(convertShiftJisToUtf8("", true), "");
    EXPECT_EQ(convertShiftJisToUtf8("", false), "");
}

TEST(ShiftJis, UnmappableCharactersBecomeOneQuestionMarkEach)
{
    // The count follows characters, not bytes: the emoji takes four UTF-8 bytes and the euro sign
    // three, yet each leaves one question mark.
    EXPECT_EQ(convertShiftJisToUtf8("a😀b€c", false), "a?b?c");
    EXPECT_EQ(convertShiftJisToUtf8("\x89\xB9\xFF\x90\x46", true), "音?色") << "stray byte";
    EXPECT_EQ(convertShiftJisToUtf8("ab\x93", true), "ab?") << "cut double byte";
    // 0x81 opens a double byte, but a space cannot be its second half.
    EXPECT_EQ(convertShiftJisToUtf8("\x81 x", true), "? x") << "a lead byte never swallows a plain character";
    EXPECT_EQ(convertShiftJisToUtf8("x\xE6\x97", false), "x?") << "cut UTF-8 sequence";
    const std::string longText(3000, 'k');
    EXPECT_EQ(convertShiftJisToUtf8(longText + "😀", false), longText + "?");
}
