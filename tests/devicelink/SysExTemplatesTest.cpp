// SPDX-License-Identifier: GPL-3.0-or-later
#include "devicelink/SysExTemplates.h"

#include "support/HexBytes.h"

#include <gtest/gtest.h>

using Bytes = std::vector<uint8_t>;

TEST(SysExTemplates, SpotChecksAgainstProtocolTable)
{
    struct Row
    {
        // Index into SysExTemplates, so the order of that table is part of what is checked here.
        size_t number;
        const char* body;
        bool variable;
        bool sysEx;
    };
    // Rows as the protocol table lists them.
    const Row rows[] = {
        {0, "7D 00 6E 00 FF", false, true},
        {1, "7E FF 06 01", false, true},
        {2, "7E 00 06 02 7D FF FF FF FF FF FF FF FF", false, true},
        {12, "7D 00 6E 54", true, true},
        {16, "7D FF 6E 60 05 FF", false, true},
        {17, "7D 00 6E 60 03 FF FF FF FF FF", false, true},
        {23, "7D 00 6E 60 25 00 00 FF FF FF FF FF FF FF FF FF FF FF FF FF", true, true},
        {25, "7D 00 6E 60 20 FF 00 00 00 00 00 00 00 00 00", true, true},
        {30, "7D 00 6E 60 24 FF FF FF FF FF FF FF FF FF FF FF FF FF", false, true},
        {41, "7D FF 6E 64 12", true, true},
        {50, "B0 00 FF", false, false},
        {51, "B0 20 FF", false, false},
        {52, "C0 FF", false, false},
        {53, "7D 00 6E 64 03 FF FF FF FF FF FF FF FF", false, true},
        {59, "B0 63 FF", false, false},
        {62, "7D 00 6E 58 03 00 00 00 00 00 00 00 00 00 00 00 00 00", false, true},
        {77, "7D 00 6E", false, true},
        {86, "7D 00 6E 64 2B", true, true},
        {95, "7D 00 6E 64 43", true, true},
    };
    // Asserted before any row is looked up, because the loop indexes the table directly.
    ASSERT_EQ(SysExTemplates.size(), 96u);
    for (const auto& row : rows)
    {
        const SysExMessage& t = SysExTemplates[row.number];
        EXPECT_EQ(t.bytes, hex(row.body)) << row.number;
        // In an unfilled template the two lengths agree; they can only part once a copy has
        // captured or appended a tail.
        EXPECT_EQ(t.templateLength, t.bytes.size()) << row.number;
        EXPECT_EQ(t.variableLength, row.variable) << row.number;
        EXPECT_EQ(t.isSysEx, row.sysEx) << row.number;
    }
    // Both have 13 parameters, but entry 23 has two fixed zero bytes ahead of them and accepts a
    // tail, while entry 30 does neither.
    EXPECT_EQ(SysExTemplates[23].wildcardPositions.size(), 13u);
    EXPECT_EQ(SysExTemplates[30].wildcardPositions.size(), 13u);
}

TEST(SysExTemplates, EveryPatternIsWellFormed)
{
    for (size_t n = 0; n < SysExTemplates.size(); ++n)
    {
        const SysExMessage& t = SysExTemplates[n];
        ASSERT_FALSE(t.bytes.empty()) << n;
        if (t.isSysEx)
        {
            EXPECT_TRUE(t.bytes[0] == 0x7D || t.bytes[0] == 0x7E) << n;
        }
        else
        {
            // A MIDI channel message is a status byte with at most two data bytes, and its length
            // is set by the status, so a variable tail makes no sense here.
            EXPECT_LE(t.bytes.size(), 3u) << n;
            EXPECT_FALSE(t.variableLength) << n;
        }
        // Compares each entry with all earlier ones, so every pair is seen once. Two entries may
        // share bytes, as the short fixed entry 77 does with longer ones; they clash only if
        // length, pattern, variability and kind all agree.
        for (size_t m = 0; m < n; ++m)
        {
            const SysExMessage& other = SysExTemplates[m];
            EXPECT_FALSE(other.templateLength == t.templateLength && other.hasSamePattern(t) &&
                         other.variableLength == t.variableLength && other.isSysEx == t.isSysEx)
                << "patterns " << m << " and " << n << " are the same";
        }
    }
}

TEST(SysExTemplates, MatchingBehaviourOfKeyReplies)
{
    // Matching writes into the object, so each test works on a copy of the table entry.
    SysExMessage identity = SysExTemplates[2];
    EXPECT_TRUE(identity.matchAndCapture(sysEx("7E 00 06 02 7D 11 22 33 44 55 66 77 08")));
    // The pattern has 13 body bytes and is fixed, so a fourteenth makes it fail even though the
    // first 13 agree.
    EXPECT_FALSE(identity.matchAndCapture(sysEx("7E 00 06 02 7D 11 22 33 44 55 66 77 08 09")));

    SysExMessage dump = SysExTemplates[41];
    // The wildcard takes 0A and the tail is empty, which a variable pattern allows; the next
    // message then brings six tail bytes to the same object.
    EXPECT_TRUE(dump.matchAndCapture(sysEx("7D 0A 6E 64 12")));
    EXPECT_TRUE(dump.matchAndCapture(sysEx("7D 00 6E 64 12 01 02 03 04 05 06")));

    SysExMessage general = SysExTemplates[0];
    // Byte 1 is a fixed 00 in this entry, unlike the wildcard in entry 41, so 01 is refused.
    EXPECT_FALSE(general.matchAndCapture(sysEx("7D 01 6E 00 00")));
    EXPECT_FALSE(general.matchAndCapture(sysEx("7D 00 6E 00 00 00")));
    EXPECT_TRUE(general.matchAndCapture(sysEx("7D 00 6E 00 00")));

    for (size_t n : {50u, 51u, 52u})
    {
        // Entries 50 and 51 are controllers 0 and 32 (hex 20), and entry 52 is the program change.
        // All three have channel 1 in their status byte.
        SysExMessage channelOne = SysExTemplates[n];
        const auto onOne = n == 52 ? juce::MidiMessage::programChange(1, 3)
                                   : juce::MidiMessage::controllerEvent(1, n == 50 ? 0 : 32, 3);
        const auto onTwo = n == 52 ? juce::MidiMessage::programChange(2, 3)
                                   : juce::MidiMessage::controllerEvent(2, n == 50 ? 0 : 32, 3);
        EXPECT_TRUE(channelOne.matchAndCapture(onOne)) << n;
        EXPECT_FALSE(channelOne.matchAndCapture(onTwo)) << n;
    }
}

TEST(SysExTemplates, RequestsBuiltFromCopies)
{
    // 05 fills the single wildcard, and 41 42 follow the fixed zeros.
    SysExMessage read = SysExTemplates[25];
    EXPECT_EQ(raw(read.buildFromData({0x05, 0x41, 0x42})),
              hex("F0 7D 00 6E 60 20 05 00 00 00 00 00 00 00 00 00 41 42 F7"));

    for (size_t n : {53u, 54u})
    {
        SysExMessage edit = SysExTemplates[n];
        EXPECT_EQ(edit.wildcardPositions.size(), 8u);
        // Ten values meet eight wildcards, so the last two are dropped: 5 fixed bytes + 8 = 13,
        // not counting F0 and F7. Both ways of building must agree on this.
        EXPECT_EQ(edit.buildFromData({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}).getSysExDataSize(), 13);
        const uint8_t params[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        EXPECT_EQ(edit.buildFromBytes(params, sizeof(params)).getSysExDataSize(), 13);
    }

    // The constants themselves stay untouched by fills made on copies.
    EXPECT_EQ(SysExTemplates[25].bytes, hex("7D 00 6E 60 20 FF 00 00 00 00 00 00 00 00 00"));
}
