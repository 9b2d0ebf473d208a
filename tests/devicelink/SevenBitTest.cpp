// SPDX-License-Identifier: GPL-3.0-or-later
#include "devicelink/SevenBit.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

TEST(SevenBit, PackTable)
{
    // The first byte of a group carries the top bits of up to seven bytes, first byte highest. For
    // 0x81 0xFF 0x00 it is 0x40 + 0x20 = 0x60, followed by the low seven bits 0x01 0x7F 0x00. In
    // the last row the eighth byte, 0xFE, opens a second group with its own header 0x40.
    const std::pair<Bytes, Bytes> cases[] = {
        {{}, {}},
        {{0x81, 0xFF, 0x00}, {0x60, 0x01, 0x7F, 0x00}},
        {{0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80}, {0x41, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0xFE},
         {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x40, 0x7E}},
    };
    for (const auto& [plain, packed] : cases)
    {
        // Each started group of seven adds one header byte, hence (n + 6) / 7. The extra 0xEE byte
        // at the end shows an overrun, and keeps the buffer non-empty for the empty row.
        Bytes out(plain.size() + (plain.size() + 6) / 7 + 1, 0xEE);
        ASSERT_EQ(pack7Bit(out.data(), plain.data(), plain.size()), static_cast<int>(packed.size()));
        EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(packed.size())), packed);
        EXPECT_EQ(out[packed.size()], 0xEE) << "wrote past the packed length";

        Bytes back(plain.size() + 1, 0xEE);
        ASSERT_EQ(unpack7Bit(back.data(), packed.data(), packed.size()), static_cast<int>(plain.size()));
        EXPECT_EQ(Bytes(back.begin(), back.begin() + static_cast<long>(plain.size())), plain);
    }
}

TEST(SevenBit, PackedLengths)
{
    // A partial group still costs a whole header: 8 bytes take 8 + 2 = 10, and 13 take 13 + 2 =
    // 15.
    Bytes src(14, 0xAA), dst(32);
    const std::pair<size_t, int> cases[] = {{0, 0}, {1, 2}, {7, 8}, {8, 10}, {13, 15}, {14, 16}};
    for (const auto& [n, expected] : cases)
        EXPECT_EQ(pack7Bit(dst.data(), src.data(), n), expected) << n;
}

TEST(SevenBit, UnpackPartialGroups)
{
    // A trailing lone header decodes to nothing.
    const Bytes lone = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x7F};
    Bytes out(16, 0);
    EXPECT_EQ(unpack7Bit(out.data(), lone.data(), lone.size()), 7);

    // The exact form stops mid-group and leaves the rest of dst alone.
    const Bytes packed = {0x60, 0x01, 0x7F, 0x00, 0x55, 0x55};
    Bytes exact(4, 0xEE);
    // The count here is of plain bytes, not packed ones: three are wanted, so the fourth byte of
    // the target must keep its 0xEE.
    unpack7BitExact(exact.data(), packed.data(), 3);
    EXPECT_EQ(exact, (Bytes{0x81, 0xFF, 0x00, 0xEE}));
}

TEST(SevenBit, RoundTripOfRandomData)
{
    std::mt19937 rng(7);
    // The sizes lie just below, at and just above one group of seven, then well beyond it.
    for (size_t n : {1u, 6u, 7u, 8u, 100u, 4096u})
    {
        Bytes plain(n);
        for (auto& b : plain)
            b = static_cast<uint8_t>(rng());
        Bytes packed(n + (n + 6) / 7);
        const int packedSize = pack7Bit(packed.data(), plain.data(), n);
        // Bytes inside a System Exclusive message must stay below 0x80, or they would be read as
        // status bytes.
        for (int i = 0; i < packedSize; ++i)
            ASSERT_LT(packed[static_cast<size_t>(i)], 0x80);
        Bytes back(n), exact(n);
        EXPECT_EQ(unpack7Bit(back.data(), packed.data(), static_cast<size_t>(packedSize)),
                  static_cast<int>(n));
        unpack7BitExact(exact.data(), packed.data(), n);
        EXPECT_EQ(back, plain);
        EXPECT_EQ(exact, plain);
    }
}

TEST(SevenBit, DecodeUint32Groups)
{
    // Five groups of seven bits, lowest first: 0x01 0x01 gives 1 + 128 = 129. Only four bits of
    // the last byte fit into 32, so 0x0F and 0x7F there decode alike, and the top bit of an input
    // byte is ignored.
    const std::pair<Bytes, uint32_t> cases[] = {
        {{0x7F, 0x7F, 0x7F, 0x7F, 0x0F}, 0xFFFFFFFFu}, {{0x7F, 0x7F, 0x7F, 0x7F, 0x7F}, 0xFFFFFFFFu},
        {{0x01, 0x01, 0x00, 0x00, 0x00}, 129u},        {{0x7A, 0x7F, 0x7F, 0x7F, 0x0F}, 0xFFFFFFFAu},
        {{0x00, 0x00, 0x00, 0x00, 0x01}, 0x10000000u}, {{0xFF, 0x80, 0x80, 0x80, 0x80}, 0x7Fu},
    };
    for (const auto& [in, expected] : cases)
        EXPECT_EQ(decodeUINT32_L7(in.data()), expected);
}

TEST(Crc32, PublishedCheckValuesComplemented)
{
    // The function leaves out the usual final inversion, so results are the complement of the
    // published values and empty input returns the start value, all ones.
    const std::string abc = "abc", digits = "123456789";
    EXPECT_EQ(crc32(reinterpret_cast<const uint8_t*>(abc.data()), abc.size()), 0xCADBBE3Du);
    // The published check value of "123456789" is 0xCBF43926.
    EXPECT_EQ(crc32(reinterpret_cast<const uint8_t*>(digits.data()), digits.size()), ~0xCBF43926u);
    EXPECT_EQ(crc32(nullptr, 0), 0xFFFFFFFFu);
}

TEST(Crc32, WholeBufferEqualsByteByByteSteps)
{
    std::mt19937 rng(11);
    Bytes data(5000);
    for (auto& b : data)
        b = static_cast<uint8_t>(rng());
    for (size_t n : {1u, 3u, 255u, 5000u})
    {
        // A stepwise run has to start from all ones to agree with the whole-buffer function, and
        // needs no inversion at the end.
        uint32_t stepwise = 0xFFFFFFFFu;
        for (size_t i = 0; i < n; ++i)
            stepwise = crc32Update(stepwise, data[i]);
        EXPECT_EQ(crc32(data.data(), n), stepwise) << n;
    }
}
