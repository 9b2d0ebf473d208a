// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

/** Where one execution of a device command stands. */
enum class CommandState : int32_t
{
    Idle = 0,
    Processing = 1,
    Completed = 2,
    Timeout = 3,
    Error = 4
};

/** "Idle", "Processing", "Completed", "Timeout" or "Error"; empty for any other value. */
std::string getStateName(CommandState state);
