// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "devicelink/PedalOutcome.h"

/** How a rename written into a patch's slot ended: the write's outcome, and the outcome of
    turning the pedal's sound back on after it, which the user must hear of on its own (a
    pedal left muted is silent whatever its patches hold). */
struct PatchRenameOutcome
{
    PedalOutcome write;
    PedalOutcome unmute;
    int number = -1;
};
