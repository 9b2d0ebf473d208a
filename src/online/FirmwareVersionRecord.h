// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

/** The current firmware of one device model; the pedal keeps its own versions in the
    same record (the server list leaves presetVersion and panelVersion empty). */
struct FirmwareVersionRecord
{
    uint32_t modelId = 0;
    std::string modelVersion;
    std::string presetVersion;
    std::string panelVersion;
    /** Set: a pedal with older firmware is sent into the update when it connects. */
    bool update = false;
};
