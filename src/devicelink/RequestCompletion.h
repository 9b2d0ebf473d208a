// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "devicelink/CommandState.h"

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>

/** The end of one request, shared by all its copies: whether it has gone out to the peer
    and the state it ended in.

    A caller's wait for the answer starts when the request goes out, not when it is
    queued: time spent behind other requests and behind fences is no time the peer had,
    and a caller that gave up before its request went out would have the request sent
    after it stopped listening. A request withdrawn before it went out never goes. */
class RequestCompletion
{
public:
    /** Sets the final state; only the first call counts. Returns whether it was this one. */
    bool finish(CommandState state);

    /** Called by the queue just before the request's first message goes out. False when
        the request has ended or was withdrawn: then it must not be sent. */
    bool markSent();

    /** Gives up a request that has not gone out, which ends it as Timeout and keeps it
        from ever going. False when it had gone out or ended already. */
    bool withdraw();

    /** Waits until the request has gone out (or ended unsent), then up to answerLimit for
        its end. Timeout when the end did not come in time. */
    CommandState wait(std::chrono::milliseconds answerLimit);

    /** The final state as a future, for a caller that watches something else while it
        waits. Only one future can be taken. */
    std::future<CommandState> getFuture();

private:
    std::mutex lock;
    std::condition_variable changed;
    bool sent = false;
    std::chrono::steady_clock::time_point sentAt;
    std::optional<CommandState> result;
    std::promise<CommandState> promise;
};
