// SPDX-License-Identifier: GPL-3.0-or-later
#include "devicelink/SysExMessage.h"

#include "support/HexBytes.h"

#include <gtest/gtest.h>

#include <stdexcept>

using Bytes = std::vector<uint8_t>;

namespace
{
// Builds a fixed-length System Exclusive message to read fields from. The body is given without F0
// and F7, so positions in the tests count from the first body byte.
SysExMessage reply(const std::string& body)
{
    return SysExMessage(hex(body), false, true);
}
} // namespace

TEST(SysExMessage, WildcardAndPayloadPositions)
{
    // FF in a body marks a wildcard. A variable-length pattern has its payload after the whole
    // template (5 and 8 here), a fixed one at its wildcard (4), and a fixed one without wildcards
    // reports 0.
    const SysExMessage fixedNone(hex("7D 00 6E 60 23"), false, true);
    const SysExMessage variableNone(hex("7D 00 6E 60 23"), true, true);
    const SysExMessage withWildcards(hex("7D FF 6E 60 04 FF FF FF"), true, true);
    const SysExMessage fixedWild(hex("7D 00 6E 00 FF"), false, true);

    EXPECT_EQ(fixedNone.getWildcardPosition(0), 0);
    EXPECT_EQ(fixedNone.getPayloadPosition(), 0u);
    EXPECT_EQ(variableNone.getPayloadPosition(), 5u);
    EXPECT_EQ(withWildcards.wildcardPositions, (std::vector<int>{1, 5, 6, 7}));
    EXPECT_EQ(withWildcards.getWildcardPosition(3), 7);
    // An index outside the list, negative ones included, gives 0, so callers have to read 0 as "no
    // such wildcard".
    EXPECT_EQ(withWildcards.getWildcardPosition(4), 0);
    EXPECT_EQ(withWildcards.getWildcardPosition(-1), 0);
    EXPECT_EQ(withWildcards.getPayloadPosition(), 8u);
    EXPECT_EQ(fixedWild.getPayloadPosition(), 4u);
}

TEST(SysExMessage, FixedPatternMatchesExactBodyOnly)
{
    // One object is used throughout because a match writes the captured bytes into the pattern
    // itself. The three failures come first, to show that they leave the FF in place.
    SysExMessage p(hex("7D 00 6E 00 FF"), false, true);
    EXPECT_FALSE(p.matchAndCapture(sysEx("7D 00 6E 00 05 01")));
    EXPECT_FALSE(p.matchAndCapture(sysEx("7D 01 6E 00 05")));
    EXPECT_FALSE(p.matchAndCapture(sysEx("7D 00 6E")));
    EXPECT_EQ(p.bytes, hex("7D 00 6E 00 FF")) << "a failed match must change nothing";
    EXPECT_TRUE(p.matchAndCapture(sysEx("7D 00 6E 00 05")));
    EXPECT_EQ(p.bytes, hex("7D 00 6E 00 05"));
    EXPECT_FALSE(p.matchAndCapture(juce::MidiMessage::controllerEvent(1, 0, 5)));
}

TEST(SysExMessage, VariablePatternCapturesTailAndShrinksAgain)
{
    // Matching goes by the recorded wildcard positions, not by the bytes now held: after the first
    // match byte 1 is 00, yet 05 is accepted there next. The tail 01 02 grows the body to seven
    // bytes, and the shorter second message must bring it back to five.
    SysExMessage p(hex("7D FF 6E 64 12"), true, true);
    ASSERT_TRUE(p.matchAndCapture(sysEx("7D 00 6E 64 12 01 02")));
    EXPECT_EQ(p.bytes, hex("7D 00 6E 64 12 01 02"));
    EXPECT_EQ(p.getPayloadPosition(), 5u);
    ASSERT_TRUE(p.matchAndCapture(sysEx("7D 05 6E 64 12")));
    EXPECT_EQ(p.bytes, hex("7D 05 6E 64 12"));
    // The tail may be empty but the template may not be cut short: four bytes cannot match five.
    EXPECT_FALSE(p.matchAndCapture(sysEx("7D 05 6E 64")));
    EXPECT_FALSE(p.matchAndCapture(sysEx("7D 05 6E 64 13 00")));
}

TEST(SysExMessage, ChannelPatterns)
{
    // The status byte includes the channel, so B0 stands for a controller on channel 1 only; the
    // same controller on channel 2 arrives as B1 and must fail.
    SysExMessage bankLsb(hex("B0 20 FF"), false, false);
    SysExMessage program(hex("C0 FF"), false, false);
    EXPECT_TRUE(bankLsb.matchAndCapture(juce::MidiMessage::controllerEvent(1, 0x20, 5)));
    EXPECT_EQ(bankLsb.bytes, hex("B0 20 05"));
    EXPECT_FALSE(bankLsb.matchAndCapture(juce::MidiMessage::programChange(1, 5)));
    EXPECT_FALSE(bankLsb.matchAndCapture(juce::MidiMessage::controllerEvent(2, 0x20, 5)));
    // The body bytes agree here, but the message is System Exclusive and the pattern is not, so
    // the kind of message decides.
    EXPECT_FALSE(bankLsb.matchAndCapture(sysEx("B0 20 05")));
    EXPECT_TRUE(program.matchAndCapture(juce::MidiMessage::programChange(1, 7)));
    EXPECT_EQ(program.bytes, hex("C0 07"));
    // Channel messages go out as they are, without the F0 and F7 framing.
    EXPECT_EQ(raw(program.toMidiMessage()), hex("C0 07"));

    SysExMessage tuner(hex("B0 62 FF"), false, false);
    const uint8_t value[] = {0x33};
    EXPECT_EQ(raw(tuner.buildFromBytes(value, 1)), hex("B0 62 33"));
}

TEST(SysExMessage, BuildingRequests)
{
    SysExMessage fourWild(hex("7D 00 6E 64 18 FF FF FF FF"), false, true);
    // Text fills the wildcards from the left, and those left over become zero.
    EXPECT_EQ(raw(fourWild.buildFromString("AB")), hex("F0 7D 00 6E 64 18 41 42 00 00 F7"));

    SysExMessage variableNone(hex("7D 00 6E 60 23"), true, true);
    // With no wildcards to fill, all data goes behind the template.
    EXPECT_EQ(raw(variableNone.buildFromData({1, 2, 3})), hex("F0 7D 00 6E 60 23 01 02 03 F7"));

    SysExMessage fixed(hex("7D 00 6E 46 FF FF FF FF FF FF"), false, true);
    EXPECT_EQ(raw(fixed.buildFromData({1, 2})), hex("F0 7D 00 6E 46 01 02 00 00 00 00 F7"));
    // A fixed pattern never grows: with six wildcards, the bytes 7 and 8 are dropped.
    EXPECT_EQ(raw(fixed.buildFromData({1, 2, 3, 4, 5, 6, 7, 8})), hex("F0 7D 00 6E 46 01 02 03 04 05 06 F7"));

    // Wildcards are served first and the rest is appended: 9 lands at index 5, while 0A and 0B
    // follow the whole 15-byte template, not the wildcard.
    SysExMessage read(hex("7D 00 6E 60 20 FF 00 00 00 00 00 00 00 00 00"), true, true);
    EXPECT_EQ(raw(read.buildFromData({9, 0xA, 0xB})),
              hex("F0 7D 00 6E 60 20 09 00 00 00 00 00 00 00 00 00 0A 0B F7"));
}

TEST(SysExMessage, DataTailOfEarlierRequestIsNotResent)
{
    SysExMessage p(hex("7D 00 6E 60 23"), true, true);
    // The same object is filled again and again, so each build has to start from the template
    // length. Otherwise the second request would still carry 02 03 04 behind its 09.
    p.buildFromData({1, 2, 3, 4});
    EXPECT_EQ(raw(p.buildFromData({9})), hex("F0 7D 00 6E 60 23 09 F7"));
    EXPECT_EQ(raw(p.buildFromData({})), hex("F0 7D 00 6E 60 23 F7"));
}

TEST(SysExMessage, ShortParameterArrayFillsRemainingWildcardsWithZero)
{
    // Thirteen wildcards, ten parameter bytes: the last three must be zero, and nothing
    // past the array may be read (the sanitizer build catches that).
    SysExMessage p(hex("7D 00 6E 60 24 FF FF FF FF FF FF FF FF FF FF FF FF FF"), false, true);
    const auto params = std::make_unique<uint8_t[]>(10);
    for (uint8_t i = 0; i < 10; ++i)
        params[i] = static_cast<uint8_t>(i + 1);
    EXPECT_EQ(raw(p.buildFromBytes(params.get(), 10)),
              hex("F0 7D 00 6E 60 24 01 02 03 04 05 06 07 08 09 0A 00 00 00 F7"));
    // A null pointer is accepted with a count of zero, and the wildcards filled by the build
    // before must all return to zero.
    EXPECT_EQ(raw(p.buildFromBytes(nullptr, 0)),
              hex("F0 7D 00 6E 60 24 00 00 00 00 00 00 00 00 00 00 00 00 00 F7"));
}

TEST(SysExMessage, SamePatternIgnoresCapturedBytes)
{
    const SysExMessage reference(hex("7D FF 6E 64 12"), true, true);
    // After the capture this copy has seven bytes and 03 at its wildcard, while the reference has
    // five and FF. The comparison must therefore use only the template part, and treat wildcard
    // positions as equal whatever they hold.
    SysExMessage captured = reference;
    ASSERT_TRUE(captured.matchAndCapture(sysEx("7D 03 6E 64 12 44 55")));
    EXPECT_TRUE(captured.hasSamePattern(reference));
    EXPECT_TRUE(reference.hasSamePattern(captured));
    EXPECT_FALSE(reference.hasSamePattern(SysExMessage(hex("7D FF 6E 64 10"), true, true)));
    // A wildcard and a fixed byte at the same place are different patterns, even though the fixed
    // one would match a subset of the messages.
    EXPECT_FALSE(reference.hasSamePattern(SysExMessage(hex("7D 00 6E 64 12"), true, true)));
    EXPECT_FALSE(reference.hasSamePattern(SysExMessage(hex("7D FF 6E 64"), true, true)));
}

TEST(SysExMessage, FieldReaders)
{
    // The fields lie back to back: 2 bytes, 5, 5, 4, 10, a 10-byte string and one last byte at
    // index 36. Each reader advances pos, so a wrong width in one shows up in those after it.
    const SysExMessage m = reply("01 01 7F 7F 7F 7F 0F 7F 7F 7F 7F 7F 12 34 56 78 "
                                 "7F 7F 7F 7F 7F 7F 7F 7F 7F 01 41 42 00 43 44 45 46 47 48 49 C5");
    uint32_t pos = 0;
    // The _L7 fields hold seven bits per byte, lowest first: 1 + 1 * 128 = 129. The plain uint32_t
    // further down is four full bytes, highest first.
    EXPECT_EQ(m.fetch_UINT16_L7(pos), 129u);
    EXPECT_EQ(pos, 2u);
    EXPECT_EQ(m.fetch_UINT32_L7(pos), 0xFFFFFFFFu);
    EXPECT_EQ(m.fetch_UINT32_L7(pos), 0xFFFFFFFFu);
    EXPECT_EQ(m.fetch_uint32_t(pos), 0x12345678u);
    EXPECT_EQ(m.fetch_UINT64_L7(pos), ~uint64_t(0));
    EXPECT_EQ(pos, 26u);
    // The text ends at the zero byte, but pos still moves over the full field width, from 26 to
    // 36, so the next field is found.
    EXPECT_EQ(m.fetch_STRING(pos, 10), "AB");
    EXPECT_EQ(pos, 36u);
    EXPECT_EQ(m.getByte(pos), 0xC5);
    // Drops the top bit: 0xC5 becomes 0x45. That getByte just read the same index shows that it
    // does not move pos.
    EXPECT_EQ(m.fetch7BitByte(pos), 0x45);
    pos = 36;
    EXPECT_EQ(m.fetchByte(pos), 0xC5);
    EXPECT_EQ(pos, 37u);

    const SysExMessage full = reply("41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 51");
    pos = 1;
    // One byte larger than the 16 that are fetched, so the trailing 00 shows that nothing more was
    // written.
    uint8_t out[17] = {};
    full.fetch_DATA(pos, out);
    EXPECT_EQ(pos, 17u);
    EXPECT_EQ(Bytes(out, out + 17), hex("42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 51 00"));
    pos = 0;
    EXPECT_EQ(full.fetch_STRING(pos, 3), "ABC") << "no terminator within the length";
}

TEST(SysExMessage, SingleByteReadersPastTheEndReadZero)
{
    // Unlike the wider readers, these do not throw past the end: they give 0, and fetchByte still
    // advances pos.
    const SysExMessage m = reply("7D 00");
    uint32_t pos = 2;
    EXPECT_EQ(m.fetchByte(pos), 0);
    EXPECT_EQ(pos, 3u);
    EXPECT_EQ(m.getByte(1000), 0);
}

TEST(SysExMessage, ReaderErrorsNameTheNeededEndAndLeavePos)
{
    const SysExMessage m = reply("00 01 02 03 04 05 06 07 08 09");
    struct Case
    {
        std::function<void(uint32_t&)> read;
        uint32_t pos;
        std::string text;
    };
    uint8_t sink[16];
    // The reported position is start plus field width, such as 9 + 2 = 11 or 3 + 8 = 11. In the
    // last case the sum exceeds 32 bits; wrapped, it would be 1 and look as if it fitted into the
    // ten bytes.
    const Case cases[] = {
        {[&](uint32_t& p) { m.fetch_UINT16_L7(p); }, 9,
         "ERROR: Fetching UINT16_L7 from message at pos: 11, data size: 10"},
        {[&](uint32_t& p) { m.fetch_UINT32_L7(p); }, 6,
         "ERROR: Fetching UINT32_L7 from message at pos: 11, data size: 10"},
        {[&](uint32_t& p) { m.fetch_UINT64_L7(p); }, 1,
         "ERROR: Fetching UINT64_L7 from message at pos: 11, data size: 10"},
        {[&](uint32_t& p) { m.fetch_uint32_t(p); }, 7,
         "ERROR: Fetching uint32_t from message at pos: 11, data size: 10"},
        {[&](uint32_t& p) { m.fetch_STRING(p, 8); }, 3,
         "ERROR: Fetching STRING from message at pos: 11, data size: 10"},
        {[&](uint32_t& p) { m.fetch_DATA(p, sink); }, 0,
         "ERROR: Fetching DATA from message at pos: 16, data size: 10"},
        {[&](uint32_t& p) { m.fetch_UINT16_L7(p); }, 0xFFFFFFFFu,
         "ERROR: Fetching UINT16_L7 from message at pos: 4294967297, data size: 10"},
    };
    for (const auto& c : cases)
    {
        uint32_t pos = c.pos;
        try
        {
            c.read(pos);
            ADD_FAILURE() << "no error for " << c.text;
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_EQ(e.what(), c.text);
        }
        // A failed read must not move pos, so a caller can still tell where the field began.
        EXPECT_EQ(pos, c.pos);
    }
    uint32_t pos = 8;
    EXPECT_NO_THROW(m.fetch_UINT16_L7(pos)) << "a field ending exactly at the end fits";
}

TEST(SysExMessage, HeaderConstructors)
{
    EXPECT_EQ(makeDeviceMessage(0x52).bytes, hex("7D 00 6E 52"));
    EXPECT_EQ(makeDeviceMessage2(0x58, 0x02).bytes, hex("7D 00 6E 58 02"));
    // The arguments are not in byte order: the first, 0x12, goes last and the second, 0x7F, goes
    // to index 1.
    EXPECT_EQ(makeFxMessage(0x12, 0x7F).bytes, hex("7D 7F 6E 64 12"));
    const SysExMessage ffs = makeFfsMessage(0x29);
    EXPECT_EQ(ffs.bytes, hex("7D 00 6E 60 29"));
    EXPECT_FALSE(ffs.variableLength);
    EXPECT_TRUE(ffs.isSysEx);
}
