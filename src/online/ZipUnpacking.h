// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <string>

/** Writes the entries of a zip archive on disk to a file or folder, the way the
    program unpacks every archive it downloads.

    With one entry, destination is the file to write, whatever the entry is called. With
    several, destination must be an existing folder and each entry goes below it under
    its stored name cut after the last backslash (forward-slash folders are kept).
    Entries of size 0, link entries and entries whose file name is empty or begins with
    "." write nothing.

    A name that would leave the folder (absolute, a ".." segment, or a path through a
    symbolic link) makes the whole archive fail before anything is written.

    Throws std::runtime_error with the program's texts; url only names the archive in
    them. Returns the files written, in archive order. */
juce::Array<juce::File> unpackZipFile(const juce::File& archive, const std::string& url,
                                      std::string destination);
