// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_events/juce_events.h>

#include <algorithm>

/** A 5 ms timer on the message thread that keeps the longest time between two of its
    ticks: how long the window stood still. A callback that waits for the pedal shows as
    one long gap. Made, read and ended on the message thread. */
class MessageThreadGapProbe : private juce::Timer
{
public:
    MessageThreadGapProbe()
    {
        restart();
        startTimer(5);
    }

    ~MessageThreadGapProbe() override { stopTimer(); }

    /** Forgets the gaps so far; the next gap is counted from now. */
    void restart()
    {
        last = now();
        longest = 0.0;
    }

    /** The longest gap since the start or the last restart, up to now, in milliseconds. */
    double longestGapMs() const { return std::max(longest, now() - last); }

private:
    void timerCallback() override
    {
        const double t = now();
        longest = std::max(longest, t - last);
        last = t;
    }

    static double now() { return juce::Time::getMillisecondCounterHiRes(); }

    double last = 0.0;
    double longest = 0.0;
};
