// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/PoolFileWorker.h"

// Runs posted jobs one at a time on a thread that starts with the object. post queues a job under
// the lock and wakes run, which moves it out and calls it with the lock released, so a job may
// itself post. The destructor sets stopping and joins; run returns only once the queue is empty.
// The thread uses the other members at once, so worker must stay declared last.
PoolFileWorker::PoolFileWorker() : worker([this] { run(); }) {}

PoolFileWorker::~PoolFileWorker()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        stopping = true;
    }
    changed.notify_all();
    worker.join();
}

void PoolFileWorker::post(std::function<void()> job)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        jobs.push_back(std::move(job));
    }
    changed.notify_all();
}

// Must not be called from a job: busy stays true until that job returns.
void PoolFileWorker::waitUntilIdle()
{
    std::unique_lock<std::mutex> guard(lock);
    changed.wait(guard, [this] { return jobs.empty() && !busy; });
}

bool PoolFileWorker::isIdle()
{
    std::lock_guard<std::mutex> guard(lock);
    return jobs.empty() && !busy;
}

void PoolFileWorker::run()
{
    std::unique_lock<std::mutex> guard(lock);
    for (;;)
    {
        changed.wait(guard, [this] { return stopping || !jobs.empty(); });
        if (jobs.empty())
            return;
        auto job = std::move(jobs.front());
        jobs.pop_front();
        // Set before the lock is released; otherwise the empty queue would look idle while its
        // last job still runs.
        busy = true;
        guard.unlock();
        job();
        guard.lock();
        busy = false;
        changed.notify_all();
    }
}
