// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "devicelink/CommandFailure.h"

/** The request's time ran out before the pedal answered it: whether the pedal carried it
    out is not known. */
class NoAnswerError : public CommandFailure
{
public:
    explicit NoAnswerError(const std::string& text) : CommandFailure(text) {}
};
