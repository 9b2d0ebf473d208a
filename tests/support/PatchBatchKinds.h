// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/PatchBatch.h"

#include <string>

/** A batch's result as its kinds, for a failed expectation to print. */
inline std::string patchBatchKinds(const PatchBatchResult& result)
{
    // The plain texts are wrapped in std::string because a lambda without a declared return type
    // needs the same type from each return.
    const auto kind = [](const PedalOutcome& outcome)
    {
        switch (outcome.kind)
        {
        case PedalOutcome::Kind::done:
            return std::string("done");
        case PedalOutcome::Kind::refused:
            return "refused (" + outcome.pedalStatus + ")";
        case PedalOutcome::Kind::notAnswered:
            return std::string("not answered");
        case PedalOutcome::Kind::pedalGone:
            return std::string("pedal gone");
        }
        // Reached only by a value outside the cases above.
        return std::string();
    };
    // Puts a space before each number, so 3 and 5 after "; not sent" read "; not sent 3 5", and an
    // empty list leaves the label alone.
    const auto numbers = [](const std::vector<int>& list)
    {
        std::string text;
        for (int n : list)
            text += " " + std::to_string(n);
        return text;
    };
    std::string text = std::to_string(result.written) + " of " + std::to_string(result.total);
    // The step is printed as its enum's number, not as a name.
    text += "; step " + std::to_string(static_cast<int>(result.stoppedStep)) + " at " +
            std::to_string(result.stoppedAt) + ": " + kind(result.stopped);
    text += "; unmute " + kind(result.unmute);
    text += "; not sent" + numbers(result.notSent) + "; not held" + numbers(result.notHeld);
    text += "; read back from " + std::to_string(result.readBackFrom);
    text += "; put back" + numbers(result.putBack) + "; not put back";
    // A slot that is not known gets a question mark: number 7 holding "Lead" prints " 7=Lead", or
    // " 7=Lead?" when known is false.
    for (const auto& slot : result.notPutBack)
        text += " " + std::to_string(slot.number) + "=" + slot.holds + (slot.known ? "" : "?");
    return text;
}
