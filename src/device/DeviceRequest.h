// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "devicelink/CommandRequest.h"

#include <cstdint>

/** A request for one device command with no parameters, waited for up to timeoutMs. */
inline CommandRequest makeRequest(uint64_t id, int timeoutMs = 5000)
{
    CommandRequest request;
    request.commandId = id;
    request.timeoutMs = timeoutMs;
    return request;
}
