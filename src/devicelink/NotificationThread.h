// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

/** One long-lived thread that runs posted jobs one after the other, in the order they
    were posted.

    The thread starts with the first job and lives until stop() or destruction, so a
    stream of notifications costs one hand-over each instead of one thread start each.
    A job that throws is logged and dropped; the thread goes on with the next one.
*/
class NotificationThread
{
public:
    NotificationThread() = default;
    NotificationThread(const NotificationThread&) = delete;
    NotificationThread& operator=(const NotificationThread&) = delete;

    /** Same as stop(). */
    ~NotificationThread();

    /** Queues the job; it runs after every job posted before it. Ignored once stopped. */
    void post(std::function<void()> job);

    /** Drops the jobs not yet started and waits for the running one, then ends the
        thread. From inside a job the thread is left to end by itself after that job. */
    void stop();

private:
    /** Shared with the thread, so a thread left to end by itself never touches a
        destroyed owner. */
    struct Shared
    {
        std::mutex lock;
        std::condition_variable changed;
        std::deque<std::function<void()>> jobs;
        bool stopping = false;
    };

    static void run(std::shared_ptr<Shared> shared);

    const std::shared_ptr<Shared> shared = std::make_shared<Shared>();
    std::thread thread; // guarded by shared->lock
};
