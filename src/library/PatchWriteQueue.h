// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "library/PoolFileWorker.h"

#include <functional>

/** One worker thread that runs the pages' patch batches one after the other, so a batch
    write and its undo reach the pedal in the order they were asked for. */
class PatchWriteQueue
{
public:
    static PatchWriteQueue& getInstance();

    /** Queues a job and returns at once. */
    void post(std::function<void()> job) { worker.post(std::move(job)); }
    /** Blocks until every job queued so far has run (tests and shutdown). */
    void waitUntilIdle() { worker.waitUntilIdle(); }
    /** True when no job is queued or running. */
    bool isIdle() { return worker.isIdle(); }

private:
    PatchWriteQueue() = default;

    // The same ordered worker the pools use for their files.
    PoolFileWorker worker;
};
