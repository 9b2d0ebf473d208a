// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

/** The answer to one GET. complete is false when the request failed, was cut off by
    its deadline, or delivered fewer bytes than the server announced. */
struct HttpResponse
{
    int statusCode = 0;
    bool complete = false;
    juce::MemoryBlock body;

    /** A whole answer with status 200: the only kind the program keeps. */
    bool isWholeOk() const { return complete && statusCode == 200; }
};

/** Reads the whole resource at url with a plain GET. The whole exchange, connecting
    included, ends at deadlineMs: a server that stalls or trickles cannot hold the
    caller longer. A "file://" address reads the local file (status 200 when it exists). */
HttpResponse fetchUrl(const juce::URL& url, int deadlineMs);

/** True when a connection to url opens and the server starts an answer (any status)
    within timeoutMs; nothing of the body is read. */
bool probeUrl(const juce::URL& url, int timeoutMs);
