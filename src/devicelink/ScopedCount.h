// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>

/** Counts one running job in a shared counter for as long as it is alive: up on
    construction, down on destruction, however the scope is left (an exception too), so
    whoever waits for the counter to reach zero is never left waiting. Hold it in a
    std::shared_ptr to count a job that starts here and ends on another thread. */
class ScopedCount
{
public:
    explicit ScopedCount(std::atomic<int>& counterToHold) : counter(counterToHold) { ++counter; }
    ~ScopedCount() { --counter; }

    ScopedCount(const ScopedCount&) = delete;
    ScopedCount& operator=(const ScopedCount&) = delete;

private:
    std::atomic<int>& counter;
};
