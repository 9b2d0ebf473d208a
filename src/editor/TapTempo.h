// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

/** The tempo of two TAP presses: the interval between them as beats per minute, taken
    only between 40 and 250 BPM. Every press starts the next interval, taken or not. */
class TapTempo
{
public:
    /** The tempo of a press at nowMs (milliseconds since 1970) after the last one; -1
        when the interval gives no tempo in range (also for the first press). */
    int tap(int64_t nowMs)
    {
        const int64_t previous = lastTapTime;
        lastTapTime = nowMs;
        if (nowMs <= previous)
            return -1;
        const double bpm = 60000.0 / static_cast<double>(nowMs - previous);
        return bpm >= 40.0 && bpm <= 250.0 ? static_cast<int>(bpm) : -1;
    }

    /** The last press; 0 before the first. */
    int64_t lastTapTime = 0;
};
