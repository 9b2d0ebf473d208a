// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

/** A Windows BMP image (14-byte file header, 40-byte information header) decoded from
    memory: uncompressed 1, 4, 8, 24 and 32 bits per pixel, and 16 bits with the default
    or explicit bit-field masks. Diagnostics go to standard output, one line each.

    Every offset and dimension is checked against the length given to readFromMemory;
    data that runs short is rejected as not enough pixel data. */
class BmpImage
{
public:
    /** One pixel or colour-table entry. */
    struct Pixel
    {
        uint8_t blue = 255;
        uint8_t green = 255;
        uint8_t red = 255;
        uint8_t alpha = 0;
    };

    /** A 1 x 1 image of depth 24 without colour table. */
    BmpImage() = default;

    /** Reads a BMP image of `size` bytes. False when it is not a BMP image, uses a form
        this reader does not support, or is shorter than its headers say; after the
        signature check a failure leaves a 1 x 1 image of depth 1. */
    bool readFromMemory(const uint8_t* data, size_t size);

    /** Replaces the pixels with width x height white, transparent pixels (both >= 1). */
    void setSize(int32_t newWidth, int32_t newHeight);

    /** Sets the depth (1, 4, 8, 16, 24 or 32) and replaces the colour table: 2^depth
        white entries below 16 bits, none otherwise. */
    void setBitDepth(int32_t depth);

    int32_t getBitDepth() const { return bitDepth; }
    int32_t getWidth() const { return width; }
    int32_t getHeight() const { return height; }
    int32_t getXPixelsPerMetre() const { return xPixelsPerMetre; }
    int32_t getYPixelsPerMetre() const { return yPixelsPerMetre; }

    /** Pixel (x, y), y counted from the top; both in range. */
    const Pixel& getPixel(int32_t x, int32_t y) const { return pixels[indexOf(x, y)]; }
    Pixel& getPixel(int32_t x, int32_t y) { return pixels[indexOf(x, y)]; }

    /** Number of colour-table entries (0 at 16 bits and above). */
    int getNumColours() const { return static_cast<int>(colours.size()); }
    const Pixel& getColour(int index) const { return colours[static_cast<size_t>(index)]; }

private:
    void fail();
    size_t indexOf(int32_t x, int32_t y) const
    {
        return static_cast<size_t>(x) * static_cast<size_t>(height) + static_cast<size_t>(y);
    }

    int32_t bitDepth = 24;
    int32_t width = 1;
    int32_t height = 1;
    std::vector<Pixel> pixels = std::vector<Pixel>(1); ///< column-major: width columns of height pixels
    std::vector<Pixel> colours;
    int32_t xPixelsPerMetre = 0;
    int32_t yPixelsPerMetre = 0;
};
