// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

/** The answer to one GET. complete is false when the request failed, stalled, was
    larger than allowed, or delivered fewer bytes than the server announced. */
struct HttpResponse
{
    int statusCode = 0;
    bool complete = false;
    bool tooLarge = false; ///< the body was over the size limit; nothing of it is kept
    juce::MemoryBlock body;

    /** A whole answer with status 200: the only kind the program keeps. */
    bool isWholeOk() const { return complete && statusCode == 200; }
};

/** Bytes per read of a web stream. A read returns only once it has this much (or the
    end), so it is also the unit in which progress is seen: small enough that a slow but
    moving transfer shows progress well within any idle limit. */
constexpr int webReadChunkBytes = 4096;

/** Reads the resource at url with a plain GET into memory, at most maxBytes of body: a
    larger answer (announced or delivered) is cut off as tooLarge with an empty body.
    The transfer fails once nothing has arrived for idleLimitMs, connecting included;
    a slow transfer that keeps moving may take as long as it needs. A "file://" address
    reads the local file (status 200 when it exists). */
HttpResponse fetchUrl(const juce::URL& url, int idleLimitMs, juce::int64 maxBytes);

/** True when a connection to url opens and the server starts an answer (any status)
    within timeoutMs; nothing of the body is read. */
bool probeUrl(const juce::URL& url, int timeoutMs);

/** True for an address whose host lies in the reserved ".invalid" domain: such names
    never resolve, so no lookup is made for them and they count as unreachable. */
bool isUnderInvalidDomain(const juce::URL& url);
