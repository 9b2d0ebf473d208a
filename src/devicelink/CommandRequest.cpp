// SPDX-License-Identifier: GPL-3.0-or-later
#include "devicelink/CommandRequest.h"

#include "devicelink/Timing.h"

#include <chrono>

namespace
{
// The queue ends every execution it sent at its limit; the caller waits this much longer,
// so that it hears the queue's verdict rather than a guess of its own.
constexpr int verdictMarginMs = 1000;
} // namespace

CommandRequest::CommandRequest() : completion(std::make_shared<RequestCompletion>()) {}

CommandRequest::CommandRequest(uint64_t id, std::string text) : CommandRequest()
{
    commandId = id;
    parameter = std::move(text);
}

CommandState CommandRequest::waitForResult()
{
    if (completion == nullptr)
        throw std::future_error(std::future_errc::no_state);
    return completion->wait(std::chrono::milliseconds(timeoutMs + quorvel::scaledMs(verdictMarginMs)));
}

void CommandRequest::setResult(CommandState state)
{
    if (completion != nullptr)
        completion->finish(state);
}
