// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

/** Where the connection to the content server stands. The list readers throw
    ServerStatusError itself (not a std::exception) when a list cannot be used. */
enum ServerStatus : int
{
    ServerStatusUnknown = 0, ///< before the first probe
    ServerStatusLoading = 1, ///< the list loader is running
    ServerStatusOnline = 2,  ///< the server answered and every list has been read
    ServerStatusOffline = 3, ///< the last probe found the server unreachable
    ServerStatusError = 4    ///< a list was missing, empty or bad
};
