// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>

/** printf-style diagnostic log. The product writes nothing; tests may install a sink
    to see what would have been logged. */
void debugLog(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

namespace quorvel
{
/** Installs a receiver for debugLog lines (tests only); an empty function removes it. */
void setDebugLogSink(std::function<void(const std::string&)> sink);
} // namespace quorvel
