// SPDX-License-Identifier: GPL-3.0-or-later
#include "devicelink/RespondenceParser.h"

// Copies the reply in, then asks the subclass for the status code whenever success or the status
// text is wanted.
RespondenceParser::RespondenceParser(const SysExMessage& r) : reply(r) {}

bool RespondenceParser::isSuccess() const
{
    return getStatusCode() == 0;
}

std::string RespondenceParser::getStatusText() const
{
    auto it = statusTexts.find(getStatusCode());
    return it != statusTexts.end() ? it->second : std::string("Unknown response code!");
}
