// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "devicelink/PedalOutcome.h"

/** How a "Save Changes" ended: the store's own outcome, and, once the pedal took it,
    whether the edit buffer could be read back after it. A store that went through but
    was not read back holds the edits in its slot (the list names it so); the editor may
    not show what the pedal now plays. */
struct EditStoreOutcome
{
    PedalOutcome store;
    /** The slot the edits were stored into. */
    int number = -1;
    bool readBack = false;

    bool stored() const { return store.ok(); }
};
