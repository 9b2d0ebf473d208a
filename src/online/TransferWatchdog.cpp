// SPDX-License-Identifier: GPL-3.0-or-later
#include "online/TransferWatchdog.h"

TransferWatchdog::TransferWatchdog(juce::WebInputStream& stream, int idleLimitMs)
    : idleLimit(std::chrono::milliseconds(idleLimitMs)), thread([this, &stream] { watch(stream); })
{
}

TransferWatchdog::~TransferWatchdog()
{
    {
        std::lock_guard<std::mutex> guard(mutex);
        finished = true;
    }
    wake.notify_all();
    thread.join();
}

void TransferWatchdog::madeProgress()
{
    // No wake-up: the watcher looks at the time of the last progress when its wait ends.
    std::lock_guard<std::mutex> guard(mutex);
    lastProgress = Clock::now();
}

bool TransferWatchdog::hasExpired()
{
    std::lock_guard<std::mutex> guard(mutex);
    return expired;
}

void TransferWatchdog::watch(juce::WebInputStream& stream)
{
    std::unique_lock<std::mutex> guard(mutex);
    while (!finished)
    {
        const auto deadline = lastProgress + idleLimit;
        if (wake.wait_until(guard, deadline, [this] { return finished; }))
            return;
        if (lastProgress + idleLimit > Clock::now())
            continue; // progress came in while we waited
        expired = true;
        guard.unlock();
        stream.cancel();
        return;
    }
}
