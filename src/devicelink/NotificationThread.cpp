// SPDX-License-Identifier: GPL-3.0-or-later
#include "devicelink/NotificationThread.h"

#include "devicelink/DebugLog.h"

#include <exception>

// Jobs pass from callers to one worker through a queue, a stop flag and a condition variable in a
// shared block. post() queues a job and starts the thread on first use, run() takes jobs out
// singly, and stop() raises the flag, empties the queue and ends the thread. The flag is never
// lowered, so a stopped object cannot be restarted.
NotificationThread::~NotificationThread()
{
    stop();
}

void NotificationThread::post(std::function<void()> job)
{
    {
        std::lock_guard<std::mutex> guard(shared->lock);
        if (shared->stopping)
            return;
        shared->jobs.push_back(std::move(job));
        if (!thread.joinable())
            thread = std::thread(run, shared);
    }
    shared->changed.notify_one();
}

void NotificationThread::stop()
{
    std::thread ending;
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard<std::mutex> guard(shared->lock);
        shared->stopping = true;
        // Swapped out so that the dropped jobs' captures are destroyed after the lock is released.
        dropped.swap(shared->jobs);
        ending = std::move(thread);
    }
    shared->changed.notify_one();
    if (!ending.joinable())
        return;
    // A thread cannot join itself; once detached, run() lives on its own reference to the shared
    // block.
    if (ending.get_id() == std::this_thread::get_id())
        ending.detach();
    else
        ending.join();
}

void NotificationThread::run(std::shared_ptr<Shared> shared)
{
    std::unique_lock<std::mutex> guard(shared->lock);
    for (;;)
    {
        shared->changed.wait(guard, [&] { return shared->stopping || !shared->jobs.empty(); });
        if (shared->stopping)
            return;
        auto job = std::move(shared->jobs.front());
        shared->jobs.pop_front();
        // Unlocked while the job runs, so the job itself may call post() or stop().
        guard.unlock();
        try
        {
            job();
        }
        catch (const std::exception& e)
        {
            // Nobody waits for a posted job, so there is nobody to hand the exception
            // to; letting it escape would end the process.
            debugLog("asynchronous notification failed: %s", e.what());
        }
        catch (...)
        {
            debugLog("asynchronous notification failed");
        }
        job = nullptr; // its captures go before the next job runs
        guard.lock();
    }
}
