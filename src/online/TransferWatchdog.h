// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

/** Cancels a web stream from another thread once it has made no progress for the idle
    limit, so that a stalled connect or read returns. A slow transfer that keeps moving
    is never cut: every madeProgress() starts the limit again.

    Joined on destruction, so it must be destroyed before the stream it watches. */
class TransferWatchdog
{
public:
    TransferWatchdog(juce::WebInputStream& stream, int idleLimitMs);
    ~TransferWatchdog();

    TransferWatchdog(const TransferWatchdog&) = delete;
    TransferWatchdog& operator=(const TransferWatchdog&) = delete;

    /** Bytes arrived: the idle limit counts from now. */
    void madeProgress();

    /** True once the watchdog has cancelled the stream. */
    bool hasExpired();

private:
    void watch(juce::WebInputStream& stream);

    using Clock = std::chrono::steady_clock;

    const Clock::duration idleLimit;
    std::mutex mutex;
    std::condition_variable wake;
    Clock::time_point lastProgress = Clock::now();
    bool finished = false;
    bool expired = false;
    std::thread thread; // last: starts once the members above exist
};
