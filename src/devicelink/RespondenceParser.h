// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "devicelink/SysExMessage.h"

#include <map>
#include <string>

/** Turns a captured status reply of the pedal into a status code and its text.
    Subclasses decide where the code sits and fill the table of texts. */
class RespondenceParser
{
public:
    explicit RespondenceParser(const SysExMessage& reply);
    virtual ~RespondenceParser() = default;

    virtual int getStatusCode() const = 0;

    /** True when the status code is 0. */
    virtual bool isSuccess() const;

    /** The table's text for the code, or "Unknown response code!". */
    std::string getStatusText() const;

protected:
    SysExMessage reply;
    std::map<int, std::string> statusTexts;
};
