// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

/** How an emulation change that failed ended, for the window to tell the user. */
struct EmulationFailure
{
    /** What failed, as the device's error list words it; empty when nothing failed. */
    std::string cause;
    /** The model the pedal emulates now although not all of its patches reached it;
        empty when the change stopped before the pedal switched. */
    std::string partWayModel;
    /** The model the change left, and whether a backup of its patches is on disk (the way
        back to it then restores them). */
    std::string previousModel;
    bool previousBackedUp = false;
    /** The change was not started: the pedal was being connected and what it holds was
        not known (its patches would have been backed up empty). Nothing changed. */
    bool pedalNotReady = false;
};
