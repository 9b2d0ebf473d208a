// SPDX-License-Identifier: GPL-3.0-or-later
#include "devicelink/RequestCompletion.h"

// Whichever of finish() and withdraw() takes the lock first fixes the result and fulfils the
// promise, which can be set only once. markSent() and withdraw() exclude each other under the same
// lock, so a request is either sent or withdrawn.
bool RequestCompletion::finish(CommandState state)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        if (result.has_value())
            return false;
        result = state;
        promise.set_value(state);
    }
    changed.notify_all();
    return true;
}

bool RequestCompletion::markSent()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        if (result.has_value())
            return false;
        sent = true;
        sentAt = std::chrono::steady_clock::now();
    }
    changed.notify_all();
    return true;
}

bool RequestCompletion::withdraw()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        if (sent || result.has_value())
            return false;
        result = CommandState::Timeout;
        promise.set_value(CommandState::Timeout);
    }
    changed.notify_all();
    return true;
}

CommandState RequestCompletion::wait(std::chrono::milliseconds answerLimit)
{
    std::unique_lock<std::mutex> guard(lock);
    // Every queued request leaves the queue: it goes out, or it ends unsent (collapsed,
    // refused, behind fences that had no answer, at the queue's end).
    changed.wait(guard, [this] { return sent || result.has_value(); });
    // The limit counts from sentAt: sent at 100 ms with a limit of 500, the wait ends at 600,
    // however late this thread woke. If the request ended unsent, the result is already there and
    // sentAt plays no part.
    changed.wait_until(guard, sentAt + answerLimit, [this] { return result.has_value(); });
    return result.value_or(CommandState::Timeout);
}

std::future<CommandState> RequestCompletion::getFuture()
{
    std::lock_guard<std::mutex> guard(lock);
    return promise.get_future();
}
