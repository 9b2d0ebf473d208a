// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "devicelink/RespondenceParser.h"

/** The pedal's general status reply (7D 00 6E 00 and one status byte): the code is the
    byte at the first wildcard, 0 to 255; a reply without wildcards yields its first byte. */
class BasicRespondence : public RespondenceParser
{
public:
    explicit BasicRespondence(const SysExMessage& reply);

    int getStatusCode() const override;
};
