// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

/** The rule that one user runs one copy of the program.

    The framework's own lock on Linux is one file for the whole machine in /var/tmp, so
    one user's copy would keep every other user's from starting. This lock is a file in
    the user's settings folder, held with an advisory lock for as long as the object
    lives; the operating system drops it when the process ends, however it ends. A
    second lock file in the user's runtime folder stands in where the settings folder
    cannot be written, and a name in the abstract socket namespace where no file at all
    can be had, so one instance per user holds in every case. */
class SingleInstanceLock
{
public:
    /** Tries to take the lock on the file (creating it and its folder). */
    explicit SingleInstanceLock(const juce::File& lockFile);
    ~SingleInstanceLock();

    /** False when another process holds the lock. */
    bool isHeld() const { return held; }

    /** The second lock file, in the user's runtime folder (empty when there is none). */
    juce::File getRuntimeLockFile() const { return runtimeLockFile; }

    enum class Attempt
    {
        taken,
        heldByAnother,
        unavailable
    };

    /** The lock file of the program: "instance.lock" next to the settings file. */
    static juce::File getDefaultLockFile();

private:
    int handle = -1, runtimeHandle = -1, socketHandle = -1;
    juce::File runtimeLockFile;
    bool held = false;

    JUCE_DECLARE_NON_COPYABLE(SingleInstanceLock)
};
