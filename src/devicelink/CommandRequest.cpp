// SPDX-License-Identifier: GPL-3.0-or-later
#include "devicelink/CommandRequest.h"

#include <chrono>

CommandRequest::CommandRequest() : completion(std::make_shared<std::promise<CommandState>>()) {}

CommandRequest::CommandRequest(uint64_t id, std::string text) : CommandRequest()
{
    commandId = id;
    parameter = std::move(text);
}

CommandState CommandRequest::waitForResult()
{
    if (completion == nullptr)
        throw std::future_error(std::future_errc::no_state);
    auto future = completion->get_future();
    if (future.wait_for(std::chrono::milliseconds(timeoutMs)) != std::future_status::ready)
        return CommandState::Timeout;
    return future.get();
}

void CommandRequest::setResult(CommandState state)
{
    if (completion == nullptr)
        return;
    try
    {
        completion->set_value(state);
    }
    catch (const std::future_error&)
    {
        // Already set: the first final state stands.
    }
}
