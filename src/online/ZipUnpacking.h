// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "online/TransferLimits.h"

#include <juce_core/juce_core.h>

#include <string>

/** Writes the entries of a zip archive on disk to a file or folder, the way the
    program unpacks every archive it downloads.

    With one entry, destination is the file to write, whatever the entry is called. With
    several, destination must be an existing folder and each entry goes below it under
    its stored name cut after the last backslash (forward-slash folders are kept).
    Entries of size 0, link entries and entries whose file name is empty or begins with
    "." write nothing.

    A name that would leave the folder (absolute, a ".." segment, a segment the
    framework would take for a home folder ("~..."), or a path through a symbolic link)
    makes the whole archive fail before anything is written.

    An entry larger than maxEntryBytes, or entries larger than maxTotalBytes together,
    fail with "Unable to uncompress " before anything is written when the archive says
    so, and else as soon as the bytes show it; then every file of this archive written
    so far is removed again.

    Every entry written is checked against the CRC-32 the archive stores for it; a
    mismatch, or a directory that does not name the entries, fails the archive ("Checksum
    mismatch in ", "Damaged archive ") and removes every file of it written so far.

    Throws DownloadFailure (a std::runtime_error) with the program's texts; url only names
    the archive in them. Returns the files written, in archive order. */
juce::Array<juce::File> unpackZipFile(const juce::File& archive, const std::string& url,
                                      std::string destination,
                                      juce::int64 maxEntryBytes = TransferLimits{}.entryBytes,
                                      juce::int64 maxTotalBytes = TransferLimits{}.unpackedBytes);
