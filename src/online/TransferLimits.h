// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

/** The largest sizes taken from the server, each far above any real file of its kind,
    so that a broken or hostile answer cannot fill the memory or the disk. A transfer
    over a limit fails with its usual error and keeps nothing. The connection holds the
    settings (ServerConnection::setTransferLimits); these are the defaults. */
struct TransferLimits
{
    static constexpr juce::int64 mebibyte = 1024 * 1024;

    juce::int64 listBytes = 16 * mebibyte;      ///< one server list, or a file copied into the cache
    juce::int64 archiveBytes = 256 * mebibyte;  ///< one downloaded archive (firmware included)
    juce::int64 entryBytes = 256 * mebibyte;    ///< one unpacked archive entry
    juce::int64 unpackedBytes = 512 * mebibyte; ///< every entry of one archive together
    juce::int64 moduleBytes = 16 * mebibyte;    ///< one effect module
    juce::int64 iconBytes = 4 * mebibyte;       ///< one effect icon (KIC or colour)
};
