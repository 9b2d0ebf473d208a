// SPDX-License-Identifier: GPL-3.0-or-later
#include "devicelink/ExecuteAndCheck.h"

#include "devicelink/BasicRespondence.h"
#include "devicelink/PedalRefusedError.h"

#include <algorithm>
#include <stdexcept>

// Waits for a queued request to end and looks only at its last captured reply, so a command that
// is returned has status code 0; each failure found here is reported to errors before it is
// thrown.
Command* executeAndCheck(CommandManager& manager, CommandRequest request, ErrorReporter& errors)
{
    Command* command = manager.executeAndWait(std::move(request));

    // Clamped from both sides: index -1 gives 0, and index 3 with 2 responses gives 2, so
    // responses[1] is read.
    const auto captured =
        std::min<size_t>(static_cast<size_t>(std::max(command->responseIndex, 0)), command->responses.size());
    if (captured == 0)
    {
        const std::string text =
            "ERROR executing command, no reply received : " + command->name + " - " + command->getStateName();
        errors.reportError(text);
        throw CommandFailure(text);
    }

    const BasicRespondence status(command->responses[captured - 1]);
    if (status.getStatusCode() != 0)
    {
        const std::string text =
            "ERROR in command response : " + command->name + " - " + status.getStatusText();
        errors.reportError(text);
        throw PedalRefusedError(text, status.getStatusText());
    }
    return command;
}
