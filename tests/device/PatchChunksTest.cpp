// SPDX-License-Identifier: GPL-3.0-or-later
#include "PatchFixture.h"

#include "device/PatchChunks.h"

#include <gtest/gtest.h>

using fixture::Bytes;

// Checks the helpers that search raw patch bytes: finding a tagged chunk, reading little-endian
// numbers and bounded text, cutting JSON out of its surroundings and walking effect list sections.
// The inputs are laid out by hand with decoys in them, such as a false tag, text behind the
// closing brace or a record cut short. The searches take a pointer and a length, and a miss gives
// a null pointer, an empty string or an empty list.
TEST(PatchChunks, FindChunkSkipsMatchesWhoseSizeRunsPastTheData)
{
    Bytes d = {'I', 'N', 'F', 'O', 0xFF, 0xFF, 0xFF, 0x7F}; // stray tag with a wild size
    d.insert(d.end(), {'I', 'N', 'F', 'O', 2, 0, 0, 0, 0xAA, 0xBB});
    uint32_t size = 0;
    size_t offset = 0;
    const uint8_t* p = findChunk(d.data(), d.size(), 0, makeTag("INFO"), size, &offset);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(size, 2u);
    // The stray tag and its size take bytes 0 to 7, the real ones bytes 8 to 15, so the data
    // starts at 16.
    EXPECT_EQ(offset, 16u);
    EXPECT_EQ(p[1], 0xBB);
    // The search starts one byte behind the start of the real tag, so it finds no match.
    EXPECT_EQ(findChunk(d.data(), d.size(), 9, makeTag("INFO"), size), nullptr);
    EXPECT_EQ(findChunk(d.data(), d.size(), 0, makeTag("PRME"), size), nullptr);
    EXPECT_EQ(findChunk(d.data(), 3, 0, makeTag("INFO"), size), nullptr);
}

TEST(PatchChunks, SmallHelpers)
{
    const Bytes text = {'a', 'b', 0, 'c'};
    EXPECT_EQ(readBoundedText(text.data(), 4), "ab");
    EXPECT_EQ(readBoundedText(text.data(), 1), "a");
    // 0 has no set bit but gives the same result as 1.
    EXPECT_EQ(highestSetBit(0), 0);
    EXPECT_EQ(highestSetBit(1), 0);
    EXPECT_EQ(highestSetBit(6), 2);
    EXPECT_EQ(highestSetBit(0x80000000u), 31);
    const Bytes le = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(readUInt32LE(le.data()), 0x04030201u);
    EXPECT_EQ(readUInt64LE(le.data()), 0x0807060504030201ull);
    EXPECT_EQ(makeTag("PTCF"), readUInt32LE(reinterpret_cast<const uint8_t*>("PTCF")));
}

TEST(PatchChunks, ExtractTaggedJsonBalancesBraces)
{
    const char raw[] = "xxJSON\x05\0\0\0pre{\"a\":{\"b\":1}}tail}";
    // The length is passed because the text contains zero bytes; the subtraction drops the
    // terminator.
    const std::string s(raw, sizeof(raw) - 1);
    const Bytes d(s.begin(), s.end());
    EXPECT_EQ(extractTaggedJson(d.data(), d.size(), makeTag("JSON")), "{\"a\":{\"b\":1}}");
    EXPECT_EQ(extractTaggedJson(d.data(), d.size(), makeTag("NONE")), "")
        << "only the last 4 bytes are looked at";
    const std::string open = "JSON....{\"never\":";
    // Braces that stay open give the text from the first brace to the end of the data.
    EXPECT_EQ(extractTaggedJson(reinterpret_cast<const uint8_t*>(open.data()), open.size(), makeTag("JSON")),
              "{\"never\":");
}

TEST(PatchChunks, EffectListSectionsAndEndMarker)
{
    auto record = [](uint32_t id)
    {
        Bytes r(26, 0x11);
        fixture::put32(r, 19, id);
        return r;
    };
    Bytes d = {0x3E, 0x3E, 0x3E, 0x00, 1, 2, 3, 4, 0, 0};
    for (uint32_t id : {0x01000001u, 0u, 0x1B000002u})
    {
        const Bytes r = record(id);
        d.insert(d.end(), r.begin(), r.end());
    }
    d.insert(d.end(), {0x3C, 0x3C, 0x3C, 0x00});
    // Here the record follows the four bytes behind the marker directly, without the two zeros of
    // the first section.
    d.insert(d.end(), {0x3E, 0x3E, 0x3E, 0x00, 9, 9, 9, 9});
    const Bytes last = record(0x04000003);
    d.insert(d.end(), last.begin(), last.end());
    d.insert(d.end(), {0x3C, 0x3C, 0x3C, 0x00, 0x55});

    const auto records = scanEffectListRecords(d.data(), d.size());
    // Four records went in; the one with id 0 is left out.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(readUInt32LE(&records[0][19]), 0x01000001u);
    EXPECT_EQ(readUInt32LE(&records[1][19]), 0x1B000002u);
    EXPECT_EQ(readUInt32LE(&records[2][19]), 0x04000003u);

    size_t offset = 0;
    const uint8_t* marker = findLastListEndMarker(d.data(), d.size(), offset);
    ASSERT_NE(marker, nullptr);
    // The offset lies just behind the second end marker, where only the 0x55 is left.
    EXPECT_EQ(offset, d.size() - 1);
    EXPECT_EQ(findLastListEndMarker(d.data(), 3, offset), nullptr);

    // 10 bytes precede the first record, so 20 of its 26 bytes remain.
    const Bytes cut(d.begin(), d.begin() + 30); // a record cut short is not read
    EXPECT_TRUE(scanEffectListRecords(cut.data(), cut.size()).empty());
}
