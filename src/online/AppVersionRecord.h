// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

/** One application of the server's application-version list. */
struct AppVersionRecord
{
    std::string appName;
    std::string appVersionWin;
    std::string appVersionMac;
};
