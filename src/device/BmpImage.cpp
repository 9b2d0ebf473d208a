// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/BmpImage.h"

#include <algorithm>
#include <initializer_list>
#include <iostream>
#include <string>

namespace
{
// Decodes an uncompressed BMP held in memory into a pixel array and, below 16 bits, a colour
// table. readFromMemory checks the signature, then the header fields, then that the table and all
// pixel rows fit the given length, and only then sizes the image and fills it from the bottom row
// up. It sizes its storage through the public setters, and fail() uses the same two to leave a
// small valid image after a rejected header.
constexpr size_t headerSize = 54;

uint16_t readU16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t readU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void say(std::initializer_list<std::string> lines)
{
    for (const auto& line : lines)
        std::cout << line << std::endl;
}

const std::string errorPrefix = "BmpImage Error: ";
const std::string warningPrefix = "BmpImage Warning: ";
const std::string indent = "                ";
const std::string warningIndent = "                  ";

bool isSupportedDepth(int depth)
{
    return depth == 1 || depth == 4 || depth == 8 || depth == 16 || depth == 24 || depth == 32;
}

// Counts the right shifts that bring a mask down to 31 or less, so that the channel ends up in
// five bits. 0x7C00 gives 10 and 0x03E0 gives 5; a six-bit 0x07E0 gives 6, which drops its lowest
// bit. A zero mask gives 0.
int shiftFor(uint32_t mask)
{
    int shift = 0;
    while (mask > 31)
    {
        mask >>= 1;
        ++shift;
    }
    return shift;
}
} // namespace

void BmpImage::setSize(int32_t newWidth, int32_t newHeight)
{
    if (newWidth < 1 || newHeight < 1)
        return;
    width = newWidth;
    height = newHeight;
    pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), Pixel{});
}

void BmpImage::setBitDepth(int32_t depth)
{
    if (!isSupportedDepth(depth))
        return;
    bitDepth = depth;
    // The table covers every value an index of this depth can take (2, 16 or 256 entries), so the
    // lookups while decoding need no range check.
    if (depth < 16)
        colours.assign(size_t(1) << depth, Pixel{});
    else
        colours.clear();
}

void BmpImage::fail()
{
    setBitDepth(1);
    setSize(1, 1);
}

bool BmpImage::readFromMemory(const uint8_t* data, size_t size)
{
    // This failure returns without fail(), so an image read earlier stays in place.
    if (data == nullptr || size < 2 || data[0] != 'B' || data[1] != 'M')
    {
        say({errorPrefix + "is not a Windows BMP file!"});
        return false;
    }
    const auto notEnoughData = [this]
    {
        say({errorPrefix + "Could not read enough pixel data!"});
        fail();
        return false;
    };
    if (size < headerSize)
        return notEnoughData();

    const uint32_t pixelOffset = readU32(data + 10);
    const auto newWidth = static_cast<int32_t>(readU32(data + 18));
    const auto newHeight = static_cast<int32_t>(readU32(data + 22));
    const int depth = readU16(data + 28);
    const uint32_t compression = readU32(data + 30);
    // Both resolutions are stored before the remaining checks and fail() does not reset them, so
    // they survive a rejected file.
    xPixelsPerMetre = static_cast<int32_t>(readU32(data + 38));
    yPixelsPerMetre = static_cast<int32_t>(readU32(data + 42));

    if (compression == 1 || compression == 2)
    {
        say({errorPrefix + "is (RLE) compressed.", indent + "Compression is not supported."});
        fail();
        return false;
    }
    if (compression > 3)
    {
        say({errorPrefix + "is in an unsupported format.",
             indent + "(bmih.biCompression = " + std::to_string(compression) + ")",
             indent + "The file is probably an old OS2 bitmap or corrupted."});
        fail();
        return false;
    }
    if (compression == 3 && depth != 16)
    {
        say({errorPrefix + "uses bit fields and is not a", indent + "16-bit file. This is not supported."});
        fail();
        return false;
    }
    if (!isSupportedDepth(depth))
    {
        say({errorPrefix + "has unrecognized bit depth."});
        fail();
        return false;
    }
    setBitDepth(depth);
    // A negative height, which BMP uses for rows stored top first, is refused here as well.
    if (newWidth <= 0 || newHeight <= 0)
    {
        say({errorPrefix + "has a non-positive width or height."});
        fail();
        return false;
    }

    // Where everything lies, worked out and checked against the length before any
    // pixel memory is allocated.
    const bool indexed = depth < 16;
    const bool bitFields = depth == 16 && compression == 3;
    const size_t tableSize = indexed ? (size_t(1) << depth) : 0;
    size_t tableCount = 0;
    // Counts the entries that fit between the header and the pixels: at 8 bits an offset of 62
    // leaves room for (62 - 54) / 4 = 2 of 256. The test on the offset keeps the unsigned
    // subtraction from wrapping.
    if (indexed && pixelOffset >= headerSize)
        tableCount = std::min<size_t>((pixelOffset - headerSize) / 4, tableSize);

    // Measured from the end of a full table, so a short table makes it negative, hence the signed
    // type: 62 - 54 - 1024 = -1016, which becomes 0. At 24 bits an offset of 70 leaves 16 bytes to
    // skip.
    int64_t skip = static_cast<int64_t>(pixelOffset) - static_cast<int64_t>(headerSize) -
                   static_cast<int64_t>(4 * tableSize) - (bitFields ? 12 : 0);
    skip = std::max<int64_t>(skip, 0);

    const uint64_t pixelStart = headerSize + 4 * static_cast<uint64_t>(tableCount) + (bitFields ? 12 : 0) +
                                static_cast<uint64_t>(skip);
    // Rows are padded to a multiple of 4 bytes: 10 pixels of 24 bits take 30 bytes, stored as 32.
    const uint64_t rowBytes =
        ((static_cast<uint64_t>(newWidth) * static_cast<uint64_t>(depth) + 7) / 8 + 3) / 4 * 4;
    // The first test must come first, as the later ones subtract pixelStart from size. rowBytes is
    // at least 4 here, so the division never meets zero.
    if (pixelStart > size || rowBytes > size - pixelStart ||
        static_cast<uint64_t>(newHeight) > (size - pixelStart) / rowBytes)
        return notEnoughData();

    setSize(newWidth, newHeight);

    if (indexed)
    {
        if (tableCount < tableSize)
            say({warningPrefix + "file has an underspecified",
                 warningIndent + "color table. The table will be padded with extra",
                 warningIndent + "white (255,255,255,0) entries."});
        for (size_t i = 0; i < tableCount; ++i)
        {
            const uint8_t* p = data + headerSize + 4 * i;
            colours[i] = Pixel{p[0], p[1], p[2], p[3]};
        }
        for (size_t i = tableCount; i < tableSize; ++i)
            colours[i] = Pixel{};
    }

    if (skip > 0)
        say({warningPrefix + "Extra meta data detected in file ", warningIndent + "Data will be skipped."});

    uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
    if (bitFields)
        for (int i = 0; i < 3; ++i)
            masks[i] = readU16(data + headerSize + 4 * i);
    const int shifts[3] = {shiftFor(masks[0]), shiftFor(masks[1]), shiftFor(masks[2])};

    const uint8_t* row = data + pixelStart;
    // The file stores the bottom row first, so y runs down while row moves forward.
    for (int32_t y = height - 1; y >= 0; --y, row += rowBytes)
    {
        for (int32_t x = 0; x < width; ++x)
        {
            Pixel& out = getPixel(x, y);
            switch (depth)
            {
            case 1:
                // The leftmost pixel is the highest bit: x = 10 reads byte 1, shifted right by 5.
                out = colours[(row[x / 8] >> (7 - x % 8)) & 1];
                break;
            case 4:
                out = colours[(row[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0x0F];
                break;
            case 8:
                out = colours[row[x]];
                break;
            case 16:
            {
                const uint32_t value = readU16(row + 2 * x);
                // Five bits are scaled by 8, so a full channel gives 31 * 8 = 248, not 255. Alpha
                // keeps the 0 from setSize.
                out.red = static_cast<uint8_t>(((value & masks[0]) >> shifts[0]) * 8);
                out.green = static_cast<uint8_t>(((value & masks[1]) >> shifts[1]) * 8);
                out.blue = static_cast<uint8_t>(((value & masks[2]) >> shifts[2]) * 8);
                break;
            }
            case 24:
                out.blue = row[3 * x];
                out.green = row[3 * x + 1];
                out.red = row[3 * x + 2];
                break;
            default: // 32
                out = Pixel{row[4 * x], row[4 * x + 1], row[4 * x + 2], row[4 * x + 3]};
                break;
            }
        }
    }
    return true;
}
