// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

class ServerConnection;

/** Checks on names and addresses that arrive in the server's lists before they name
    anything on disk, on the pedal or in a request. */

/** True for a plain name of at most 64 characters drawn from letters, digits, '_',
    '-', '+' and '.', that does not begin with '.' and holds no "..". Module file names,
    icon folders and icon names must pass before they are used. With allowSpaces, single
    inner spaces are accepted too (model names). */
bool isSafeServerName(const std::string& name, bool allowSpaces = false);

/** True when a download may be made from url: any https address, or an address below
    the web root or download base that the user or a test set on the connection (those
    may be plain http). "Below" is decided on the resolved path: percent-encoded dots and
    slashes, backslashes and "." and ".." segments are resolved first, so a path that a
    server would read as lying outside the base is refused. */
bool isAllowedDownloadUrl(const ServerConnection& connection, const std::string& url);
