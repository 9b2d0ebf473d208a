// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>

/** Pauses the editing patch's modified check for a scope and puts the flag back however
    the scope ends (reply handlers replace the patch data while the check would compare
    half-updated copies). */
class ModifiedCheckPause
{
public:
    explicit ModifiedCheckPause(std::atomic<bool>& flagToPause)
        : flag(flagToPause), previous(flag.exchange(false))
    {
    }
    ~ModifiedCheckPause() { flag = previous; }

    ModifiedCheckPause(const ModifiedCheckPause&) = delete;
    ModifiedCheckPause& operator=(const ModifiedCheckPause&) = delete;

private:
    std::atomic<bool>& flag;
    bool previous;
};
