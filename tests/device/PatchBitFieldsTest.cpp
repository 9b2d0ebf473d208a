// SPDX-License-Identifier: GPL-3.0-or-later
#include "PatchFixture.h"

#include "device/PatchBitFields.h"

#include <gtest/gtest.h>

#include <numeric>

using fixture::Bytes;

// Checks packBitFields and unpackBitFields, which move integers to and from consecutive bit
// fields, lowest bit first, with widths taken from a table. The expected results are worked out by
// hand or read with the fixture's own bit reader, so a mistake shared by packing and unpacking
// still shows. The sums of the width tables matter because one wrong width shifts the fields after
// it.
TEST(PatchBitFields, TablesMatchTheirRecordSizes)
{
    EXPECT_EQ(std::accumulate(pprmFieldWidths.begin(), pprmFieldWidths.end(), 0), 86);
    EXPECT_EQ(std::accumulate(prm2FieldWidths.begin(), prm2FieldWidths.end(), 0), 256);
    EXPECT_EQ(std::accumulate(edtbFieldWidths.begin(), edtbFieldWidths.end(), 0), 189);
    EXPECT_EQ(prm2FieldWidths, fixture::prm2Widths);
    EXPECT_EQ(pprmFieldWidths, fixture::pprmWidths);
}

TEST(PatchBitFields, GoldenBytesOfAPositionRecord)
{
    // on, id 0x0B000002 and parameters 0 = 0xABC, 5 = 0x5A, 18 = 1.
    int32_t values[21] = {};
    values[0] = 1;
    values[1] = 0x0B000002;
    values[2] = 0xABC;
    values[7] = 0x5A;
    values[20] = 1;
    // The 0xEE fill shows that packing overwrites the whole buffer: the zero bytes and the unused
    // bits 189 to 191 would otherwise keep old data.
    Bytes packed(24, 0xEE);
    packBitFields(packed.data(), packed.size(), values, 21, edtbFieldWidths);

    Bytes golden(24, 0);
    golden[0] = 0x05;  // on (bit 0) and id bit 1 (bit 2)
    golden[3] = 0x16;  // id category 0x0B in bits 25, 26 and 28; param 0's low bits (00) in 30, 31
    golden[4] = 0xAF;  // param 0 (0xABC) bits 2..9
    golden[5] = 0x02;  // param 0 bits 10, 11
    golden[11] = 0x68; // param 5 (0x5A) from bit 90
    golden[12] = 0x01;
    golden[23] = 0x10; // the last 1-bit field at bit 188
    EXPECT_EQ(packed, golden);

    int32_t back[21];
    unpackBitFields(back, packed.data(), packed.size(), 21, edtbFieldWidths);
    EXPECT_TRUE(std::equal(std::begin(values), std::end(values), back));
}

TEST(PatchBitFields, Prm2RoundTripReproducesEveryByte)
{
    Bytes block(32);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<uint8_t>(0x9D * (i + 3));
    int32_t values[26];
    // The 26 fields cover all 256 bits, so no bit of the block may get lost on the way through the
    // values.
    unpackBitFields(values, block.data(), block.size(), 26, prm2FieldWidths);
    for (size_t k = 0; k < 26; ++k)
        EXPECT_EQ(static_cast<uint32_t>(values[k]),
                  fixture::getBits(block, fixture::prm2FirstBits[k], fixture::prm2Widths[k]))
            << k;
    Bytes again(32);
    packBitFields(again.data(), again.size(), values, 26, prm2FieldWidths);
    EXPECT_EQ(again, block);
}

TEST(PatchBitFields, ShortDataReadsZeroAndValuesAreMaskedAndBounded)
{
    const Bytes one = {0xFF};
    int32_t values[12] = {};
    unpackBitFields(values, one.data(), one.size(), 12, pprmFieldWidths);
    // The first field is 9 bits wide but only 8 bits exist. The missing top bit reads as 0, which
    // gives 0xFF and not 0x1FF.
    EXPECT_EQ(values[0], 0xFF);
    EXPECT_EQ(values[1], 0);

    int32_t big[12];
    // -1 has all 32 bits set, so each value is wider than its field and has to be masked.
    std::fill(std::begin(big), std::end(big), -1);
    Bytes buffer(5, 0);
    packBitFields(buffer.data(), buffer.size(), big, 12, pprmFieldWidths); // needs 11 bytes: cut
    EXPECT_EQ(buffer, Bytes(5, 0xFF));
    Bytes full(12, 0);
    packBitFields(full.data(), full.size(), big, 12, pprmFieldWidths);
    EXPECT_EQ(full[9], 0xFF);
    EXPECT_EQ(full[10], 0x3F) << "86 bits: the top two bits stay clear";
    EXPECT_EQ(full[11], 0);
}
