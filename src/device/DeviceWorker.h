// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

/** One thread that runs the device's queued jobs in the order they were posted.

    A burst of requests (patch selections from a list, the pedal's own selection reports)
    then costs one thread, not one each, and the jobs cannot overtake one another. A job
    posted with a supersede key replaces a job of the same key that is still waiting, so
    that of a burst only the newest waits: the latest selection wins.

    The thread starts with the first job and ends with the worker; jobs still waiting
    then are dropped. */
class DeviceWorker
{
public:
    /** Key of jobs that never replace one another. */
    static constexpr int noKey = -1;

    DeviceWorker() = default;
    /** Waits for the running job, drops the waiting ones and joins the thread. */
    ~DeviceWorker();

    /** Queues a job; with a key, a waiting job of that key is dropped first. */
    void post(std::function<void()> job, int supersedeKey = noKey);

    /** Waits up to limitMs until no job runs or waits; false when some still do. */
    bool waitUntilIdle(int limitMs);

    /** True when called from a job of this worker. */
    bool isWorkerThread() const;

    /** Drops the waiting jobs, waits for the running one and ends the thread. */
    void stop();

private:
    struct Job
    {
        std::function<void()> run;
        int key = noKey;
    };

    void runJobs();

    mutable std::mutex lock;
    std::condition_variable changed;
    std::deque<Job> jobs;
    bool running = false;
    bool stopping = false;
    std::thread thread;

    DeviceWorker(const DeviceWorker&) = delete;
    DeviceWorker& operator=(const DeviceWorker&) = delete;
};
