// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <string>

class ServerConnection;

/** Downloads the zip archive at url into a temporary file and unpacks it to
    destination (see unpackZipFile): the file to write when the archive holds one entry,
    an existing folder when it holds more. Blocks the calling worker thread; the whole
    download ends at the connection's request deadline.

    Refuses at once while the connection is in the error state, and for an address that
    is neither https nor below the web root or download base set on the connection. On
    failure the text goes to the connection's error list and is thrown as
    std::runtime_error. Returns the files written, in archive order. */
juce::Array<juce::File> downloadAndUnzip(ServerConnection& connection, std::string url,
                                         std::string destination);
