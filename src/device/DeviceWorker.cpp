// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/DeviceWorker.h"

#include "devicelink/DebugLog.h"

#include <algorithm>
#include <chrono>
#include <exception>

// Runs queued jobs one after another on a single thread, which the first post starts. Callers and
// that thread share one mutex and one condition variable, so a new job, a finished job and a stop
// each wake both the loop and whoever waits for idleness. Stopping is final: later posts are
// ignored.
DeviceWorker::~DeviceWorker()
{
    stop();
}

void DeviceWorker::stop()
{
    std::thread ending;
    {
        std::unique_lock<std::mutex> guard(lock);
        stopping = true;
        jobs.clear();
        changed.notify_all();
        // Taken out under the lock but joined after its release, because runJobs needs the lock
        // again to finish; a second stop finds nothing to join.
        ending.swap(thread);
    }
    if (ending.joinable())
    {
        if (ending.get_id() == std::this_thread::get_id())
            ending.detach(); // stopped from one of its own jobs: it ends after this job
        else
            ending.join();
    }
}

void DeviceWorker::post(std::function<void()> job, int supersedeKey)
{
    std::lock_guard<std::mutex> guard(lock);
    if (stopping)
        return;
    // The running job has already left the queue, so it is never replaced. Waiting keys 5, -1, 5
    // plus a new 5 become -1, 5.
    if (supersedeKey != noKey)
        jobs.erase(std::remove_if(jobs.begin(), jobs.end(),
                                  [supersedeKey](const Job& waiting) { return waiting.key == supersedeKey; }),
                   jobs.end());
    jobs.push_back({std::move(job), supersedeKey});
    if (!thread.joinable())
        thread = std::thread([this] { runJobs(); });
    changed.notify_all();
}

bool DeviceWorker::waitUntilIdle(int limitMs)
{
    std::unique_lock<std::mutex> guard(lock);
    // Called from a job this can only time out, as running stays true until that job returns.
    return changed.wait_for(guard, std::chrono::milliseconds(limitMs),
                            [this] { return jobs.empty() && !running; });
}

bool DeviceWorker::isWorkerThread() const
{
    std::lock_guard<std::mutex> guard(lock);
    return thread.get_id() == std::this_thread::get_id();
}

void DeviceWorker::runJobs()
{
    std::unique_lock<std::mutex> guard(lock);
    for (;;)
    {
        changed.wait(guard, [this] { return stopping || !jobs.empty(); });
        if (stopping)
            break;
        Job job = std::move(jobs.front());
        jobs.pop_front();
        running = true;
        // Unlocked while the job runs, so that it and others can post meanwhile.
        guard.unlock();
        try
        {
            job.run();
        }
        catch (const std::exception& e)
        {
            debugLog("device job: %s", e.what());
        }
        job.run = nullptr; // what it captured goes before the worker counts as idle
        guard.lock();
        running = false;
        changed.notify_all();
    }
    running = false;
    changed.notify_all();
}
