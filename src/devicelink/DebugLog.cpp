// SPDX-License-Identifier: GPL-3.0-or-later
#include "devicelink/DebugLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

namespace
{
// Formats printf-style text and hands it to one process-wide sink; the mutex guards the sink,
// while the atomic flag lets callers skip formatting without locking.
std::mutex sinkMutex;
std::function<void(const std::string&)> sink;
std::atomic<bool> hasSink{false};
} // namespace

void debugLog(const char* format, ...)
{
    // Formatting costs something on hot paths, so skip it entirely without a sink.
    if (!hasSink.load(std::memory_order_acquire) || format == nullptr)
        return;

    va_list args;
    va_start(args, format);
    // The measuring pass uses up its argument list, so it gets a copy and args stays fresh for the
    // second pass.
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    if (length > 0)
    {
        std::vector<char> buffer(static_cast<size_t>(length) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, args);
        text.assign(buffer.data(), static_cast<size_t>(length));
    }
    va_end(args);

    // The sink may have been removed since the flag was read, hence the second test; it runs under
    // this non-recursive lock, so it must not log.
    std::lock_guard<std::mutex> lock(sinkMutex);
    if (sink)
        sink(text);
}

namespace quorvel
{
void setDebugLogSink(std::function<void(const std::string&)> newSink)
{
    std::lock_guard<std::mutex> lock(sinkMutex);
    sink = std::move(newSink);
    hasSink.store(static_cast<bool>(sink), std::memory_order_release);
}
} // namespace quorvel
