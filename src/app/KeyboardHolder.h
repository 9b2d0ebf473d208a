// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

/** Who holds the keyboard on the screen, as far as the program may take it. */
class KeyboardHolder
{
public:
    /** True when a window of another program has the keyboard: the program's own windows
        then leave it there. False when one of the program's windows has it, or nobody
        (a window of the program's that had it has just gone). Message thread only. */
    static bool isAnotherProgram();
};
