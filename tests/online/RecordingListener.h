// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "online/ConnectionListener.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

/** Writes down every notification of the connection, for tests to wait on. */
class RecordingListener : public ConnectionListener
{
public:
    void serverStatusChanged(ServerStatus status) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        statuses.push_back(status);
        changed.notify_all();
    }

    void appVersionsReceived() override
    {
        std::lock_guard<std::mutex> guard(mutex);
        ++appVersionCalls;
        changed.notify_all();
    }

    void firmwareVersionsReceived() override
    {
        std::lock_guard<std::mutex> guard(mutex);
        ++firmwareVersionCalls;
        changed.notify_all();
    }

    void getLanguage(std::string& language) override
    {
        if (!answer.empty())
            language = answer;
    }

    /** Waits until the condition, checked under the lock, holds; false on time-out. */
    bool waitFor(const std::function<bool()>& condition,
                 std::chrono::milliseconds limit = std::chrono::seconds(20))
    {
        std::unique_lock<std::mutex> guard(mutex);
        return changed.wait_for(guard, limit, condition);
    }

    /** Waits until the statuses recorded from index `from` on hold the sequence in order
        (other entries may lie between). */
    bool waitForSequence(size_t from, std::vector<ServerStatus> sequence,
                         std::chrono::milliseconds limit = std::chrono::seconds(20))
    {
        return waitFor(
            [&]
            {
                size_t next = 0;
                for (size_t i = from; i < statuses.size() && next < sequence.size(); ++i)
                    if (statuses[i] == sequence[next])
                        ++next;
                return next == sequence.size();
            },
            limit);
    }

    std::vector<ServerStatus> recorded()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return statuses;
    }

    size_t count()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return statuses.size();
    }

    int appCalls()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return appVersionCalls;
    }

    int firmwareCalls()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return firmwareVersionCalls;
    }

    std::string answer; ///< what getLanguage writes; empty: leaves the text alone

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<ServerStatus> statuses;
    int appVersionCalls = 0;
    int firmwareVersionCalls = 0;
};
