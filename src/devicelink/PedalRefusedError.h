// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "devicelink/CommandFailure.h"

/** The pedal answered the request with an error status: it heard it and said no. */
class PedalRefusedError : public CommandFailure
{
public:
    PedalRefusedError(const std::string& text, std::string status)
        : CommandFailure(text), statusText(std::move(status))
    {
    }

    /** The pedal's status as its status table words it ("Error: Illegal patch number"). */
    const std::string& getStatusText() const { return statusText; }

private:
    std::string statusText;
};
