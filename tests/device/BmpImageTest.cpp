// SPDX-License-Identifier: GPL-3.0-or-later
#include "EffectFixtures.h"

#include "device/BmpImage.h"

#include <gtest/gtest.h>

using namespace fixtures;

namespace
{
struct Rgba
{
    // Held as int so that the printer below writes numbers; 8-bit channels would be streamed as
    // characters.
    int r, g, b, a;
    bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

// GoogleTest picks this up to show both colours when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Rgba& c)
{
    return os << "(" << c.r << "," << c.g << "," << c.b << "," << c.a << ")";
}

Rgba at(const BmpImage& img, int x, int y)
{
    const auto& p = img.getPixel(x, y);
    return {p.red, p.green, p.blue, p.alpha};
}

// The state that a refused bitmap leaves behind: a single pixel at depth 1, whatever size and
// depth the image had before.
void expectReset(const BmpImage& img)
{
    EXPECT_EQ(img.getWidth(), 1);
    EXPECT_EQ(img.getHeight(), 1);
    EXPECT_EQ(img.getBitDepth(), 1);
}
} // namespace

TEST(BmpImage, DecodesEveryDepth)
{
    // 3 x 2 images; top row (y 0) is stored last
    struct Case
    {
        int depth;
        uint32_t compression;
        // Entries read as 0xAARRGGBB: 0x80102030 is expected back as red 16, green 32, blue 48,
        // alpha 128.
        std::vector<uint32_t> table;
        std::vector<uint16_t> masks;
        Bytes rows; // bottom row first, padded to 4 bytes
        Rgba topLeft, topRight, bottomLeft;
    };
    // At depth 1 the bottom byte 0x40 is binary 010, so its left pixel takes entry 0, red; the top
    // byte 0xA0 is 101, so both its ends take entry 1, green. At depth 4 the high nibble is the
    // left pixel. Five-bit channels are shifted and not stretched, so 31 becomes 248 and not 255.
    // At 24 and 32 bits the bytes lie as blue, green, red and then alpha.
    const Case cases[] = {
        {1,
         0,
         {0x00FF0000, 0x0000FF00},
         {},
         {0x40, 0, 0, 0, 0xA0, 0, 0, 0},
         {0, 255, 0, 0},
         {0, 255, 0, 0},
         {255, 0, 0, 0}},
        {4,
         0,
         {0x00000000, 0x80102030, 0x00FFFFFF},
         {},
         {0x21, 0x00, 0, 0, 0x10, 0x00, 0, 0},
         {16, 32, 48, 128},
         {0, 0, 0, 0},
         {255, 255, 255, 0}},
        {8,
         0,
         {0x00000000, 0x00111111, 0x00222222},
         {},
         {2, 0, 1, 0, 1, 2, 0, 0},
         {17, 17, 17, 0},
         {0, 0, 0, 0},
         {34, 34, 34, 0}},
        {16,
         0,
         {},
         {},
         {0xFF, 0x7F, 0, 0, 0, 0, 0, 0, 0x00, 0x7C, 0x1F, 0x00, 0xE0, 0x03, 0, 0},
         {248, 0, 0, 0},
         {0, 248, 0, 0},
         {248, 248, 248, 0}},
        {16,
         3,
         {},
         {0xF800, 0x07E0, 0x001F},
         {0x1F, 0, 0, 0, 0, 0, 0, 0, 0x00, 0xF8, 0xE0, 0x07, 0, 0, 0, 0},
         {248, 0, 0, 0},
         {0, 0, 0, 0},
         {0, 0, 248, 0}},
        {24,
         0,
         {},
         {},
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 10, 11, 12, 13, 14, 15, 16, 17, 18, 0, 0, 0},
         {12, 11, 10, 0},
         {18, 17, 16, 0},
         {3, 2, 1, 0}},
        {32,
         0,
         {},
         {},
         {1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 9, 8, 7, 6, 0, 0, 0, 0, 5, 5, 5, 5},
         {7, 8, 9, 6},
         {5, 5, 5, 5},
         {3, 2, 1, 4}},
    };
    for (const auto& k : cases)
    {
        BmpSpec s;
        s.width = 3;
        s.height = 2;
        s.depth = k.depth;
        s.compression = k.compression;
        s.table = k.table;
        s.masks = k.masks;
        // Fills the table up to the full count for the depth, 16 entries at depth 4 and 256 at
        // depth 8, so the cases need to list only the entries their pixels use.
        if (k.depth < 16)
            s.table.resize(size_t(1) << k.depth, 0x00FFFFFF);
        s.rows = k.rows;
        const auto bytes = makeBmp(s);
        BmpImage img;
        ASSERT_TRUE(img.readFromMemory(bytes.data(), bytes.size())) << "depth " << k.depth;
        EXPECT_EQ(img.getBitDepth(), k.depth);
        EXPECT_EQ(img.getWidth(), 3);
        EXPECT_EQ(img.getHeight(), 2);
        // Three corners are enough to show a swapped row order, a reversed row or a wrong row
        // stride. The messages carry the compression too, because depth 16 occurs twice.
        EXPECT_EQ(at(img, 0, 0), k.topLeft) << "depth " << k.depth << " compression " << k.compression;
        EXPECT_EQ(at(img, 2, 0), k.topRight) << "depth " << k.depth << " compression " << k.compression;
        EXPECT_EQ(at(img, 0, 1), k.bottomLeft) << "depth " << k.depth << " compression " << k.compression;
        // The two resolutions differ by one so that mixed-up axes would fail.
        EXPECT_EQ(img.getXPixelsPerMetre(), 2835);
        EXPECT_EQ(img.getYPixelsPerMetre(), 2836);
    }
}

TEST(BmpImage, ColourTableAndGapFollowThePixelOffset)
{
    // offset 62: full two-entry table; offset 58: one entry, the other padded white
    BmpSpec s;
    s.width = 1;
    s.height = 1;
    s.depth = 1;
    s.table = {0x00123456, 0x00000000};
    s.rows = {0x00, 0, 0, 0};
    BmpImage full;
    auto bytes = makeBmp(s);
    ASSERT_TRUE(full.readFromMemory(bytes.data(), bytes.size()));
    EXPECT_EQ(at(full, 0, 0), (Rgba{0x12, 0x34, 0x56, 0}));

    // Reuses the same description with a shorter table; only the pixel offset then tells the
    // reader that the second entry is absent.
    s.table = {0x00000000};
    s.rows = {0x80, 0, 0, 0}; // index 1
    bytes = makeBmp(s);
    BmpImage under;
    ASSERT_TRUE(under.readFromMemory(bytes.data(), bytes.size()));
    // The count stays at the two entries depth 1 can address, although the file holds one. Checked
    // with an assertion because the pixel below looks up entry 1.
    ASSERT_EQ(under.getNumColours(), 2);
    EXPECT_EQ(at(under, 0, 0), (Rgba{255, 255, 255, 0}));

    // a gap of meta data between header and rows is passed over
    BmpSpec g;
    g.width = 1;
    g.height = 1;
    g.depth = 24;
    // There is no colour table at this depth, so a reader that took the rows from right behind the
    // header would start inside the gap.
    g.gap = 16;
    g.rows = {1, 2, 3, 0};
    bytes = makeBmp(g);
    BmpImage gap;
    ASSERT_TRUE(gap.readFromMemory(bytes.data(), bytes.size()));
    EXPECT_EQ(at(gap, 0, 0), (Rgba{3, 2, 1, 0}));
}

TEST(BmpImage, RejectsUnsupportedForms)
{
    BmpSpec base;
    base.width = 2;
    base.height = 2;
    base.depth = 24;
    // Two rows of 2 x 3 = 6 bytes, each padded to 8, make 16. The base is a complete image, so
    // each case is refused for the one field it alters.
    base.rows.assign(16, 0);
    struct Case
    {
        const char* what;
        // Called after the bytes are built, so a change to the description has no effect on the
        // file; the cases patch the bytes at BMP header offsets: 10 pixel offset, 18 width, 22
        // height, 28 depth, 30 compression.
        std::function<void(BmpSpec&, Bytes&)> change;
    };
    const Case cases[] = {
        {"rle8", [](BmpSpec&, Bytes& b) { putU32(b, 30, 1); }},
        {"rle4", [](BmpSpec&, Bytes& b) { putU32(b, 30, 2); }},
        {"compression 4", [](BmpSpec&, Bytes& b) { putU32(b, 30, 4); }},
        {"bit fields at 24 bits", [](BmpSpec&, Bytes& b) { putU32(b, 30, 3); }},
        {"depth 2", [](BmpSpec&, Bytes& b) { putU16(b, 28, 2); }},
        {"negative height", [](BmpSpec&, Bytes& b) { putU32(b, 22, static_cast<uint32_t>(-2)); }},
        {"zero width", [](BmpSpec&, Bytes& b) { putU32(b, 18, 0); }},
        {"huge width", [](BmpSpec&, Bytes& b) { putU32(b, 18, 0x7FFFFFFF); }},
        {"huge height", [](BmpSpec&, Bytes& b) { putU32(b, 22, 0x7FFFFFFF); }},
        {"offset past end", [](BmpSpec&, Bytes& b) { putU32(b, 10, 0xFFFFFFF0); }},
    };
    for (const auto& k : cases)
    {
        auto s = base;
        auto bytes = makeBmp(s);
        k.change(s, bytes);
        BmpImage img;
        // Gives the image a state unlike the reset one, so expectReset can tell a real reset from
        // an untouched new image.
        img.setBitDepth(8);
        img.setSize(5, 5);
        EXPECT_FALSE(img.readFromMemory(bytes.data(), bytes.size())) << k.what;
        expectReset(img);
    }

    // not a BMP: the image is left as it was
    BmpImage img;
    img.setBitDepth(8);
    img.setSize(5, 5);
    // Lacks the BM signature, so the refusal must come before anything in the image is changed,
    // unlike the cases above.
    const Bytes png = {0x89, 'P', 'N', 'G', 0, 0};
    EXPECT_FALSE(img.readFromMemory(png.data(), png.size()));
    EXPECT_EQ(img.getWidth(), 5);
    EXPECT_EQ(img.getBitDepth(), 8);
}

TEST(BmpImage, EveryTruncationFailsCleanly)
{
    for (int depth : {1, 4, 8, 16, 24, 32})
    {
        BmpSpec s;
        s.width = 5;
        s.height = 3;
        s.depth = depth;
        if (depth < 16)
            s.table.assign(size_t(1) << depth, 0x00808080);
        // Rounds the bits of a row up to whole 32-bit words: 5 pixels at 24 bits are 120 bits,
        // (120 + 31) / 32 = 4 words, 16 bytes.
        const size_t rowBytes = (static_cast<size_t>(5 * depth) + 31) / 32 * 4;
        s.rows.assign(rowBytes * 3, 0x55);
        const auto bytes = makeBmp(s);
        // Runs from an empty buffer to one byte short. At 24 bits a row has 15 bytes of pixels and
        // one of padding, so even a file that lacks only its last padding byte has to fail.
        for (size_t length = 0; length < bytes.size(); ++length)
        {
            BmpImage img;
            EXPECT_FALSE(img.readFromMemory(bytes.data(), length))
                << "depth " << depth << " length " << length;
        }
        // Shows that the failures above come from the missing bytes and not from the description
        // itself.
        BmpImage whole;
        EXPECT_TRUE(whole.readFromMemory(bytes.data(), bytes.size())) << "depth " << depth;
    }
}
