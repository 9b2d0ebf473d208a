// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "devicelink/RespondenceParser.h"

/** The flash file system's status reply (7D 00 6E 60 03 and five bytes): the code is the
    signed 32-bit value whose 7-bit groups start at the first wildcard (at 0 for a reply
    without wildcards). */
class FsRespondence : public RespondenceParser
{
public:
    explicit FsRespondence(const SysExMessage& reply);

    int getStatusCode() const override;
};
