// SPDX-License-Identifier: GPL-3.0-or-later
#include "devicelink/Timing.h"

#include <cstdlib>
#include <cstring>

namespace quorvel
{
bool fastTestTiming()
{
    static const bool fast = []
    {
        const char* value = std::getenv("QUORVEL_TEST_TIMING");
        return value != nullptr && std::strcmp(value, "fast") == 0;
    }();
    return fast;
}

namespace
{
int divided(int milliseconds, int divisor)
{
    if (!fastTestTiming() || milliseconds <= 0)
        return milliseconds;
    const int scaled = milliseconds / divisor;
    return scaled > 0 ? scaled : 1;
}
} // namespace

int scaledMs(int milliseconds)
{
    return divided(milliseconds, 20);
}

int scaledPedalWorkMs(int milliseconds)
{
    return divided(milliseconds, 4);
}
} // namespace quorvel
