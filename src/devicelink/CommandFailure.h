// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <stdexcept>
#include <string>

/** A request to the pedal that did not end as asked. What went wrong is told by the
    type (PedalRefusedError, NoAnswerError, PedalGoneError, or this one for any other
    end); the text is for people and may be worded anew without changing what callers do. */
class CommandFailure : public std::runtime_error
{
public:
    explicit CommandFailure(const std::string& text) : std::runtime_error(text) {}
};
