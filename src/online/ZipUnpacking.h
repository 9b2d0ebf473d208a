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

    Whole or nothing: every entry is unpacked into a staging folder beside the
    destination first (StagedUnpack), and only when all of them passed do they move into
    place, each replacing the file there in one rename. Any failure leaves the destination
    as it was: no new file of the archive, and every file it would have replaced with its
    old content; a replaced file that cannot be put back stays in the staging folder, which
    the failure's text names (localFile). An unpack that never ended (the program killed
    between two moves) is taken back at a later unpack into the same destination, from the
    list of moves its staging folder holds; one whose files cannot all be put back stays,
    and that unpack fails naming it ("Unable to put back ", localFile).

    Refused before anything is unpacked (DownloadFailure kinds in brackets): a name that
    would leave the folder (absolute, a ".." segment, a segment the framework would take
    for a home folder ("~..."), or a path through a symbolic link) ("Unsafe entry name
    in ", unsafe); two entries for one file, an entry's name that another uses as its
    folder, or a directory that does not name the
    entries or disagrees with its end record ("Damaged archive ", damaged); an entry larger
    than maxEntryBytes, or entries larger than maxTotalBytes together, as the archive
    states them ("Unable to uncompress ", tooLarge).

    Refused on the way: an entry whose bytes fail the CRC-32 the archive stores for it
    ("Checksum mismatch in ", damaged), whose bytes exceed the limits ("Unable to
    uncompress ", tooLarge) or are other than its stated size ("Unable to uncompress ",
    damaged), or that cannot be written ("Unable to save uncompressed data to file: ",
    localFile).

    The archive is read with the framework's zip reader, which the rest of the program's
    zip handling shares; the stored checksums, which that reader keeps to itself, come
    from a second walk of the central directory that must agree with it entry by entry
    (count, names, sizes) or the archive is refused as damaged. That pair fails closed, so
    it was kept over a separate zip library: one would bring its own name, link and limit
    handling to match, and a new system dependency, for no case the pair lets through.

    Throws DownloadFailure (a std::runtime_error) with the program's texts; url only names
    the archive in them. Returns the files written, in archive order. */
juce::Array<juce::File> unpackZipFile(const juce::File& archive, const std::string& url,
                                      std::string destination,
                                      juce::int64 maxEntryBytes = TransferLimits{}.entryBytes,
                                      juce::int64 maxTotalBytes = TransferLimits{}.unpackedBytes);
