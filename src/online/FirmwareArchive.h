// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "online/TransferLimits.h"

#include <juce_core/juce_core.h>

#include <string>

class ServerConnection;

/** The firmware archive of a pedal model and the one file of it that goes to the pedal.

    The firmware file is written into the pedal as it is, so only the entry that carries
    the expected name is taken, and only once it has arrived and unpacked whole. */

/** Index of the entry whose name after its last '/' or '\' equals fileName (ignoring
    case); -1 when there is none, or more than one, since an archive that holds two
    candidates does not say which is meant. */
int findFirmwareEntry(juce::ZipFile& zip, const std::string& fileName);

/** Unpacks that entry of the archive bytes to target. The file appears under target
    only when every byte the entry announces was unpacked; a partial one is removed.
    Returns target, or a default File when the archive holds no such entry. Throws
    std::runtime_error when the archive cannot be read, the entry is larger than
    maxFileBytes or cannot be written whole. */
juce::File extractFirmwareFile(const juce::MemoryBlock& archive, const std::string& archiveName,
                               const std::string& fileName, const juce::File& target,
                               juce::int64 maxFileBytes = TransferLimits{}.entryBytes);

/** Fetches the archive at url and extracts its firmware file (see above). Refused while
    the connection is in the error state and for an address the connection does not
    allow; an answer that is not a whole 200 is a failure. Failure texts go to the
    connection's error list and are thrown as std::runtime_error. */
juce::File downloadFirmwareFile(ServerConnection& connection, const std::string& url,
                                const std::string& archiveName, const std::string& fileName,
                                const juce::File& target);
