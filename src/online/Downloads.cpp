// SPDX-License-Identifier: GPL-3.0-or-later
#include "online/Downloads.h"

#include "devicelink/DebugLog.h"
#include "online/ServerConnection.h"
#include "online/ServerNames.h"
#include "online/ZipUnpacking.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace
{
constexpr int downloadBufferBytes = 32768;

std::atomic<uint32_t> downloadSequence{0};

enum class Transfer
{
    noConnection,
    failed,
    complete
};

/** Cancels the stream once the deadline passes, so that a stalled connect or read
    returns; joined on destruction, before the stream goes. */
class DeadlineGuard
{
public:
    DeadlineGuard(juce::WebInputStream& stream, int deadlineMs)
        : thread(
              [this, &stream, deadlineMs]
              {
                  std::unique_lock<std::mutex> lock(mutex);
                  if (!wake.wait_for(lock, std::chrono::milliseconds(deadlineMs),
                                     [this] { return finished; }))
                  {
                      expired = true;
                      lock.unlock();
                      stream.cancel();
                  }
              })
    {
    }

    ~DeadlineGuard()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            finished = true;
        }
        wake.notify_all();
        thread.join();
    }

    bool hasExpired()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return expired;
    }

private:
    std::mutex mutex;
    std::condition_variable wake;
    bool finished = false;
    bool expired = false;
    std::thread thread; // last: starts once the members above exist
};

/** Streams the resource into target; the body is kept whatever the status code, since
    a page that is not an archive fails when it is opened as one. */
Transfer downloadToFile(const juce::URL& url, const juce::File& target, int deadlineMs)
{
    if (url.isLocalFile())
        return url.getLocalFile().copyFileTo(target) ? Transfer::complete : Transfer::noConnection;

    juce::WebInputStream stream(url, false);
    stream.withConnectionTimeout(deadlineMs);
    DeadlineGuard guard(stream, deadlineMs);
    // The stream can report itself connected without any answer; only a status line
    // shows that a server is there.
    if (!stream.connect(nullptr) || stream.getStatusCode() <= 0 || guard.hasExpired())
        return Transfer::noConnection;

    juce::FileOutputStream out(target, downloadBufferBytes);
    if (!out.openedOk())
        return Transfer::noConnection;

    const auto announced = stream.getTotalLength();
    juce::int64 received = 0;
    juce::HeapBlock<char> buffer(downloadBufferBytes);
    for (;;)
    {
        const int got = stream.read(buffer.get(), downloadBufferBytes);
        if (got <= 0)
            break;
        if (!out.write(buffer.get(), (size_t)got))
            return Transfer::failed;
        received += got;
    }
    out.flush();
    debugLog("Downloaded %lld bytes (status %d) from %s", (long long)received, stream.getStatusCode(),
             url.toString(false).toRawUTF8());
    const bool whole = announced < 0 || received == announced;
    if (stream.isError() || guard.hasExpired() || !whole || !out.getStatus().wasOk())
        return Transfer::failed;
    return Transfer::complete;
}
} // namespace

juce::Array<juce::File> downloadAndUnzip(ServerConnection& connection, std::string url,
                                         std::string destination)
{
    try
    {
        if (connection.getStatus() == ServerStatusError)
            throw std::runtime_error("Unable to download - server is in an error state");
        if (!isAllowedDownloadUrl(connection, url))
            throw std::runtime_error("Unable to download - address not allowed: " + url);

        const auto sequence = downloadSequence.fetch_add(1);
        juce::TemporaryFile temporary("dl" + juce::String::toHexString((juce::int64)sequence));

        switch (downloadToFile(juce::URL(juce::String(url)), temporary.getFile(),
                               connection.getRequestDeadline()))
        {
        case Transfer::noConnection:
            throw std::runtime_error("Unable to download - no connection");
        case Transfer::failed:
            throw std::runtime_error("Unable to download file: " + url);
        case Transfer::complete:
            break;
        }
        return unpackZipFile(temporary.getFile(), url, std::move(destination));
    }
    catch (const std::runtime_error& e)
    {
        connection.reportError(e.what());
        throw;
    }
}
