// SPDX-License-Identifier: GPL-3.0-or-later
// Icon bitmaps are embedded in effect modules from the server and the pedal.
#include "device/BmpImage.h"

#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
    (void)quiet;
    BmpImage image;
    if (image.readFromMemory(data, size))
    {
        unsigned sum = 0;
        for (int x = 0; x < image.getWidth(); x += 7)
            for (int y = 0; y < image.getHeight(); y += 7)
                sum += image.getPixel(x, y).green;
        (void)sum;
    }
    return 0;
}
