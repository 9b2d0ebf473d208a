// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

/** How "ALL Initialize" ended, handed to the window that started it, which words it. */
struct RestoreOutcome
{
    enum class Kind
    {
        done,        ///< the pedal restored its defaults and they were read back
        notRestored, ///< the pedal refused, or the restore never reached it: nothing was restored
        unconfirmed, ///< the restore was sent but not confirmed: the pedal may have restored them
        notReadBack  ///< the pedal restored them, but reading them back failed
    };

    Kind kind = Kind::done;
    /** The pedal's own status text where it refused ("Error: ..."). */
    std::string pedalStatus;
    /** The pedal's sound, switched off for the restore, could not be switched on again. */
    bool soundLeftOff = false;
};
