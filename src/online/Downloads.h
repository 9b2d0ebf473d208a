// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <string>

class ServerConnection;

/** Downloads the zip archive at url into a temporary file and unpacks it to
    destination (see unpackZipFile): the file to write when the archive holds one entry,
    an existing folder when it holds more. Blocks the calling worker thread; the download
    fails once it has made no progress for the connection's request deadline, however
    long a transfer that keeps moving takes.

    The connection's transfer limits bound the archive, each entry and the entries
    together; maxFileBytes (when above 0) lowers the entry limit for one kind of file.
    An archive over a limit fails with the usual texts ("Unable to download file: ",
    "Unable to uncompress ") and leaves none of its files behind.

    Refuses at once while the connection is in the error state, and for an address that
    is neither https nor below the web root or download base set on the connection. On
    failure the text goes to the connection's error list and is thrown as
    std::runtime_error. Returns the files written, in archive order. */
juce::Array<juce::File> downloadAndUnzip(ServerConnection& connection, std::string url,
                                         std::string destination, juce::int64 maxFileBytes = 0);
