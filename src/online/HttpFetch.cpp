// SPDX-License-Identifier: GPL-3.0-or-later
#include "online/HttpFetch.h"

#include "online/TransferWatchdog.h"

namespace
{
// Reads a whole resource into memory under a size limit, from disk or over the web, and probes
// whether a server answers. fetchUrl sends local files to readLocalFile, gives hosts under
// "invalid" the default response without opening a stream, and reads the rest in chunks while a
// watchdog hears of each arrival. The outcome is told through the response's fields, where a
// status of 200 alone does not mean a full body.
HttpResponse readLocalFile(const juce::URL& url, juce::int64 maxBytes)
{
    HttpResponse response;
    const auto file = url.getLocalFile();
    if (!file.existsAsFile())
        return response;
    response.statusCode = 200;
    if (file.getSize() > maxBytes)
    {
        response.tooLarge = true;
        return response;
    }
    response.complete = file.loadFileAsData(response.body);
    return response;
}
} // namespace

bool isUnderInvalidDomain(const juce::URL& url)
{
    auto host = url.getDomain().toLowerCase();
    while (host.endsWithChar('.'))
        host = host.dropLastCharacters(1);
    // The leading dot keeps a host such as "notinvalid" out; "x.invalid." matches because its
    // final dot was dropped above.
    return host == "invalid" || host.endsWith(".invalid");
}

HttpResponse fetchUrl(const juce::URL& url, int idleLimitMs, juce::int64 maxBytes)
{
    if (url.isLocalFile())
        return readLocalFile(url, maxBytes);

    HttpResponse response;
    if (isUnderInvalidDomain(url))
        return response;
    juce::WebInputStream stream(url, false);
    stream.withConnectionTimeout(idleLimitMs);
    bool cutOff = false;
    {
        // Declared after the stream, so it is destroyed first and never outlives the stream it
        // refers to.
        TransferWatchdog watchdog(stream, idleLimitMs);
        if (stream.connect(nullptr))
        {
            watchdog.madeProgress();
            response.statusCode = stream.getStatusCode();
            const auto announced = stream.getTotalLength();
            if (announced > maxBytes)
                response.tooLarge = true;
            juce::MemoryOutputStream out(response.body, false);
            char buffer[webReadChunkBytes];
            while (!response.tooLarge)
            {
                const int got = stream.read(buffer, (int)sizeof(buffer));
                if (got <= 0)
                    break;
                watchdog.madeProgress();
                // Checked before writing, so the body never exceeds the limit: with maxBytes 10000
                // and 8192 bytes held, a further 4096 would make 12288, and the loop ends.
                if ((juce::int64)out.getPosition() + got > maxBytes)
                    response.tooLarge = true;
                else
                    out.write(buffer, (size_t)got);
            }
            // Trims the block to the bytes written; until then its size may include spare capacity
            // and would not match the announced length.
            out.flush();
            response.complete = !response.tooLarge && !stream.isError() &&
                                (announced < 0 || (juce::int64)response.body.getSize() == announced);
        }
        cutOff = watchdog.hasExpired();
    }
    if (cutOff)
        response.complete = false;
    if (response.tooLarge)
        response.body.reset();
    return response;
}

bool probeUrl(const juce::URL& url, int timeoutMs)
{
    if (isUnderInvalidDomain(url))
        return false;
    juce::WebInputStream stream(url, false);
    stream.withConnectionTimeout(timeoutMs);
    // Its expiry is asked last in the condition below, after the connect and the status have both
    // had their time.
    TransferWatchdog watchdog(stream, timeoutMs);
    // The stream can report itself connected without any answer; a status line is
    // what shows that a server is there.
    return stream.connect(nullptr) && stream.getStatusCode() > 0 && !watchdog.hasExpired();
}
