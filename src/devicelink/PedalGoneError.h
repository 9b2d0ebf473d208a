// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "devicelink/CommandFailure.h"

/** The request failed because the pedal's ports went (it was unplugged or switched off). */
class PedalGoneError : public CommandFailure
{
public:
    explicit PedalGoneError(const std::string& text) : CommandFailure(text) {}
};
