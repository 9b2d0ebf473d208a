// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

/** Where the news page may go, decided on the parsed address, never on a text search.

    The page shows only the maker's own site, blank pages and the embedded players of
    two media services; archives on the maker's site or download server are imported
    instead of shown. An address is compared by scheme, host and port: a host that only
    contains an allowed name, user information, or an allowed address in the query all
    refuse. Everything goes over https; only a site configured on the loopback address
    (the local content server) keeps its own scheme. */
class NewsLinkPolicy
{
public:
    /** The configured addresses: the site and download base as "scheme://host[:port]/...",
        the media services as host names. */
    struct Sites
    {
        juce::String siteAddress;
        juce::String downloadAddress;
        juce::String audioHost;
        juce::String videoHost;
    };

    enum class PageLoad
    {
        allow,
        refuse,
        importArchive
    };

    enum class NewWindow
    {
        openHere,
        openInSystemBrowser,
        ignore
    };

    /** The server connection's web root and download base, and the media services. */
    static Sites configuredSites();

    static PageLoad decidePageLoad(const juce::String& url, const Sites& sites);
    static NewWindow decideNewWindow(const juce::String& url, const Sites& sites);

    /** The site's news start page: "/en/quorvel-news/" for exactly "en", else
        "/ja/quorvel-news/". */
    static juce::String startPage(const juce::String& language, const Sites& sites);

    /** An archive address's base name: after its last "/", before its last ".zip"; the
        text as it is (not decoded). */
    static juce::String archiveGroupName(const juce::String& url);
};
