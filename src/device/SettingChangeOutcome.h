// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "devicelink/PedalOutcome.h"

/** How a change of one of the pedal's global settings ended, for the page that made it.
    done: the pedal holds the value (read back, or echoed where no read-back came);
    refused: the read-back found the pedal's own value; notAnswered: neither the change
    nor the read-back was answered; pedalGone: no pedal took it (none was connected, or it
    went with the change). In every case the device's cache holds what is known of the
    pedal's value. */
struct SettingChangeOutcome
{
    PedalOutcome outcome;
    /** Whether the pedal's settings were read back after the change. */
    bool readBack = true;
};
