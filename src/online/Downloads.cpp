// SPDX-License-Identifier: GPL-3.0-or-later
#include "online/Downloads.h"

#include "devicelink/DebugLog.h"
#include "devicelink/UserFileWriter.h"
#include "online/DownloadFailure.h"
#include "online/HttpFetch.h"
#include "online/ServerConnection.h"
#include "online/ServerNames.h"
#include "online/TransferWatchdog.h"
#include "online/ZipUnpacking.h"

#include <atomic>
#include <stdexcept>

namespace
{
std::atomic<uint32_t> downloadSequence{0};

enum class Transfer
{
    noConnection,
    failed,
    complete
};

/** The web stream as the checked writer reads it: every read that brings bytes tells the
    watchdog, so only a transfer that stops moving is cut off. */
class WatchedStream : public juce::InputStream
{
public:
    WatchedStream(juce::WebInputStream& webStream, TransferWatchdog& transferWatchdog)
        : stream(webStream), watchdog(transferWatchdog)
    {
    }

    juce::int64 getTotalLength() override { return stream.getTotalLength(); }
    bool isExhausted() override { return stream.isExhausted(); }
    juce::int64 getPosition() override { return stream.getPosition(); }
    bool setPosition(juce::int64) override { return false; }

    int read(void* destination, int maxBytes) override
    {
        const int got = stream.read(destination, juce::jmin(maxBytes, webReadChunkBytes));
        if (got > 0)
            watchdog.madeProgress();
        return got;
    }

private:
    juce::WebInputStream& stream;
    TransferWatchdog& watchdog;
};

/** Streams the resource into target, at most maxBytes of it; the body is kept whatever
    the status code, since a page that is not an archive fails when it is opened as one.
    Only a transfer that stops moving for idleLimitMs is cut off. */
Transfer downloadToFile(const juce::URL& url, const juce::File& target, int idleLimitMs, juce::int64 maxBytes)
{
    if (url.isLocalFile())
    {
        const auto source = url.getLocalFile();
        if (source.getSize() > maxBytes)
            return Transfer::failed;
        if (!source.existsAsFile())
            return Transfer::noConnection;
        return UserFileWriter::copyFile(source, target) ? Transfer::complete : Transfer::failed;
    }
    if (isUnderInvalidDomain(url))
        return Transfer::noConnection;

    juce::WebInputStream stream(url, false);
    stream.withConnectionTimeout(idleLimitMs);
    TransferWatchdog watchdog(stream, idleLimitMs);
    // The stream can report itself connected without any answer; only a status line
    // shows that a server is there.
    if (!stream.connect(nullptr) || stream.getStatusCode() <= 0 || watchdog.hasExpired())
        return Transfer::noConnection;
    watchdog.madeProgress();

    if (stream.getTotalLength() > maxBytes)
        return Transfer::failed;

    // Checked as every kept file is: a full disk or a body cut short of its announced
    // length leaves no file that looks whole.
    WatchedStream watched(stream, watchdog);
    juce::int64 received = 0;
    const bool written =
        UserFileWriter::writeFromStream(target, watched, maxBytes, nullptr, nullptr, &received);
    debugLog("Downloaded %lld bytes (status %d) from %s", (long long)received, stream.getStatusCode(),
             url.toString(false).toRawUTF8());
    if (!written || stream.isError() || watchdog.hasExpired())
        return Transfer::failed;
    return Transfer::complete;
}
} // namespace

juce::Array<juce::File> downloadAndUnzip(ServerConnection& connection, std::string url,
                                         std::string destination, juce::int64 maxFileBytes)
{
    try
    {
        if (connection.getStatus() == ServerStatusError)
            throw DownloadFailure(DownloadFailure::Kind::transfer,
                                  "Unable to download - server is in an error state");
        if (!isAllowedDownloadUrl(connection, url))
            throw DownloadFailure(DownloadFailure::Kind::transfer,
                                  "Unable to download - address not allowed: " + url);

        const auto sequence = downloadSequence.fetch_add(1);
        juce::TemporaryFile temporary("dl" + juce::String::toHexString((juce::int64)sequence));

        const auto limits = connection.getTransferLimits();
        switch (downloadToFile(juce::URL(juce::String(url)), temporary.getFile(),
                               connection.getRequestDeadline(), limits.archiveBytes))
        {
        case Transfer::noConnection:
            throw DownloadFailure(DownloadFailure::Kind::transfer, "Unable to download - no connection");
        case Transfer::failed:
            throw DownloadFailure(DownloadFailure::Kind::transfer, "Unable to download file: " + url);
        case Transfer::complete:
            break;
        }
        const auto entryLimit =
            maxFileBytes > 0 ? std::min(maxFileBytes, limits.entryBytes) : limits.entryBytes;
        return unpackZipFile(temporary.getFile(), url, std::move(destination), entryLimit,
                             limits.unpackedBytes);
    }
    catch (const std::runtime_error& e)
    {
        connection.reportError(e.what());
        throw;
    }
}
