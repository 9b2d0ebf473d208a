// SPDX-License-Identifier: GPL-3.0-or-later
#include "online/HttpFetch.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace
{
/** Cancels a web stream from another thread once its deadline passes, so that a
    blocking connect or read returns. Must outlive no stream: destroy it (which joins)
    before the stream it watches. */
class StreamWatchdog
{
public:
    StreamWatchdog(juce::WebInputStream& stream, int deadlineMs)
        : thread(
              [this, &stream, deadlineMs]
              {
                  std::unique_lock<std::mutex> guard(mutex);
                  if (!wake.wait_for(guard, std::chrono::milliseconds(deadlineMs), [this] { return done; }))
                  {
                      expired = true;
                      guard.unlock();
                      stream.cancel();
                  }
              })
    {
    }

    ~StreamWatchdog()
    {
        {
            std::lock_guard<std::mutex> guard(mutex);
            done = true;
        }
        wake.notify_all();
        thread.join();
    }

    bool hasExpired()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return expired;
    }

private:
    std::mutex mutex;
    std::condition_variable wake;
    bool done = false;
    bool expired = false;
    std::thread thread; // last: starts once the members above exist
};

HttpResponse readLocalFile(const juce::URL& url)
{
    HttpResponse response;
    const auto file = url.getLocalFile();
    if (file.existsAsFile() && file.loadFileAsData(response.body))
    {
        response.statusCode = 200;
        response.complete = true;
    }
    return response;
}
} // namespace

HttpResponse fetchUrl(const juce::URL& url, int deadlineMs)
{
    if (url.isLocalFile())
        return readLocalFile(url);

    HttpResponse response;
    juce::WebInputStream stream(url, false);
    stream.withConnectionTimeout(deadlineMs);
    bool cutOff = false;
    {
        StreamWatchdog watchdog(stream, deadlineMs);
        if (stream.connect(nullptr))
        {
            response.statusCode = stream.getStatusCode();
            const auto announced = stream.getTotalLength();
            juce::MemoryOutputStream out(response.body, false);
            char buffer[16384];
            for (;;)
            {
                const int got = stream.read(buffer, (int)sizeof(buffer));
                if (got <= 0)
                    break;
                out.write(buffer, (size_t)got);
            }
            out.flush();
            response.complete =
                !stream.isError() && (announced < 0 || (juce::int64)response.body.getSize() == announced);
        }
        cutOff = watchdog.hasExpired();
    }
    if (cutOff)
        response.complete = false;
    return response;
}

bool probeUrl(const juce::URL& url, int timeoutMs)
{
    juce::WebInputStream stream(url, false);
    stream.withConnectionTimeout(timeoutMs);
    StreamWatchdog watchdog(stream, timeoutMs);
    // The stream can report itself connected without any answer; a status line is
    // what shows that a server is there.
    return stream.connect(nullptr) && stream.getStatusCode() > 0 && !watchdog.hasExpired();
}
