// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

/** One worker thread of a pool for its file work (patch files written with a flush to
    the disk, files read to import or to decide compatibility, the database read), so the
    message thread never waits for the disk. Jobs run one after the other in the order
    they were posted; results go back to the message thread through the job itself. */
class PoolFileWorker
{
public:
    PoolFileWorker();
    /** Runs every job still queued, then ends the thread: a write once asked for is made. */
    ~PoolFileWorker();

    void post(std::function<void()> job);
    /** Blocks until every job queued so far has run. */
    void waitUntilIdle();
    bool isIdle();

private:
    void run();

    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::function<void()>> jobs;
    bool busy = false;
    bool stopping = false;
    std::thread worker;
};
