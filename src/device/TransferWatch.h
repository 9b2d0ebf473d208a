// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class KestDevice;

/** Watches a long transfer to the pedal while the calling thread waits for it.

    A write waits out its whole time-out for a pedal that has gone. For as long as the
    watch lives it looks at the pedal's ports every few moments and, when a progress probe
    is given, at the transfer's progress; when the ports have gone, or the probe has not
    changed for noProgressMs, it fails the command being executed, which ends the wait at
    once. getFinding() then says why. While the optional closing probe says the transfer
    is in its last step (the pedal storing what it was sent), that step has closingMs of
    its own in place of noProgressMs. */
class TransferWatch
{
public:
    /** progress may be empty (ports only); noProgressMs and closingMs are before test
        scaling. */
    TransferWatch(KestDevice& device, std::function<int()> progress = {}, int noProgressMs = 0,
                  std::function<bool()> closing = {}, int closingMs = 0);
    /** Ends the watching; returns once the watcher thread has ended. */
    ~TransferWatch();

    /** Why the transfer was failed; empty when the watch did not fail it. */
    std::string getFinding();
    /** Whether it failed the transfer because the pedal's ports had gone: they may be back
        by the time the caller asks, after a quick replug. */
    bool foundPedalGone();

private:
    void watch();

    KestDevice& device;
    std::function<int()> progress;
    const int noProgressMs;
    std::function<bool()> closing;
    const int closingMs;
    std::mutex lock;
    std::condition_variable wake;
    bool finished = false;
    std::string finding;
    bool pedalGone = false;
    std::thread thread;

    TransferWatch(const TransferWatch&) = delete;
    TransferWatch& operator=(const TransferWatch&) = delete;
};
