// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/PatchWriteQueue.h"

#include "device/QV.h"

PatchWriteQueue& PatchWriteQueue::getInstance()
{
    // The device first: it must outlive the jobs that use it.
    static QV& device = QV::getInstance();
    static PatchWriteQueue queue;
    (void)device;
    return queue;
}

PatchWriteQueue::PatchWriteQueue() : worker([this] { run(); }) {}

PatchWriteQueue::~PatchWriteQueue()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        stopping = true;
    }
    changed.notify_all();
    worker.join();
}

void PatchWriteQueue::post(std::function<void()> job)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        jobs.push_back(std::move(job));
    }
    changed.notify_all();
}

void PatchWriteQueue::waitUntilIdle()
{
    std::unique_lock<std::mutex> guard(lock);
    changed.wait(guard, [this] { return jobs.empty() && !busy; });
}

bool PatchWriteQueue::isIdle()
{
    std::lock_guard<std::mutex> guard(lock);
    return jobs.empty() && !busy;
}

void PatchWriteQueue::run()
{
    std::unique_lock<std::mutex> guard(lock);
    for (;;)
    {
        changed.wait(guard, [this] { return stopping || !jobs.empty(); });
        if (jobs.empty())
            return;
        auto job = std::move(jobs.front());
        jobs.pop_front();
        busy = true;
        guard.unlock();
        job();
        guard.lock();
        busy = false;
        changed.notify_all();
    }
}
