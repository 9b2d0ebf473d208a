// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

/** What the user must know at start about where the program keeps things: a settings
    file that could not be read (moved aside so that nothing overwrites it, and the
    defaults used), and a settings folder or data folder that cannot be written (so that
    the settings, pools and backups of this run would be lost). Each finding is one
    translated text naming the path; empty when all is well. A settings folder that
    cannot be written counts as told for the failed saves that follow it. The temporary
    files of saves cut short by a killed program are removed from the settings folder.

    Runs on the message thread at start, once this copy holds the single-instance lock,
    after configureAppProperties and before anything reads the settings. A damaged file is put aside only
   once, so the next start finds nothing to say about it. */
juce::StringArray checkUserStorage();

/** True when a file can be created in the folder (made first when missing). */
bool canWriteInFolder(const juce::File& folder);
