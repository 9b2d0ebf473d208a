// SPDX-License-Identifier: GPL-3.0-or-later
#include "devicelink/CommandState.h"

// Turns a state into its name through a switch without a default, so a compiler can warn when a
// new enumerator has no case.
std::string getStateName(CommandState state)
{
    switch (state)
    {
    case CommandState::Idle:
        return "Idle";
    case CommandState::Processing:
        return "Processing";
    case CommandState::Completed:
        return "Completed";
    case CommandState::Timeout:
        return "Timeout";
    case CommandState::Error:
        return "Error";
    }
    return {};
}
