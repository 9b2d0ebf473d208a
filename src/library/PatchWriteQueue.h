// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

/** One worker thread that runs the pages' patch batches one after the other, so a batch
    write and its undo reach the pedal in the order they were asked for. */
class PatchWriteQueue
{
public:
    static PatchWriteQueue& getInstance();

    /** Queues a job and returns at once. */
    void post(std::function<void()> job);

    /** Blocks until every job queued so far has run (tests and shutdown). */
    void waitUntilIdle();
    /** True when no job is queued or running. */
    bool isIdle();

    ~PatchWriteQueue();

private:
    PatchWriteQueue();
    void run();

    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::function<void()>> jobs;
    bool busy = false;
    bool stopping = false;
    std::thread worker;
};
