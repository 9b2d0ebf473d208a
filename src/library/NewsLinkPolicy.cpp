// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/NewsLinkPolicy.h"

#include "online/ServerConnection.h"

namespace
{
/** The parts of an absolute address that the decisions use. */
struct Address
{
    // Set only at the end of parse. After an early return the other fields may be partly filled,
    // so they count only when this is true.
    bool valid = false;
    juce::String scheme, host, path;
    int port = 0;
    bool hasQueryOrFragment = false;
};

int defaultPort(const juce::String& scheme)
{
    // Filling in the default makes an address without a port equal to one that states 443 or 80.
    // Other schemes get 0.
    return scheme == "https" ? 443 : scheme == "http" ? 80 : 0;
}

// Splits the text into scheme, authority and tail, and returns with valid still false at the first
// part that does not fit. Scheme and host are lower-cased for later comparison; the path keeps its
// case.
Address parse(const juce::String& text)
{
    Address a;
    // Blanks, control characters and backslashes are read differently by different
    // parsers (the web view's among them): such an address names nothing here.
    for (auto c : text)
        if (c <= 0x20 || c == 0x7f || c == '\\')
            return a;
    const int schemeEnd = text.indexOf("://");
    // Refuses both a missing "://" (-1) and an empty scheme (0).
    if (schemeEnd <= 0)
        return a;
    a.scheme = text.substring(0, schemeEnd).toLowerCase();
    if (!a.scheme.containsOnly("abcdefghijklmnopqrstuvwxyz0123456789+-."))
        return a;
    const auto rest = text.substring(schemeEnd + 3);
    // The authority also ends at "?" or "#", so a query directly after the host cannot become part
    // of the host name.
    int authorityEnd = rest.indexOfAnyOf("/?#");
    if (authorityEnd < 0)
        authorityEnd = rest.length();
    const auto authority = rest.substring(0, authorityEnd);
    if (authority.isEmpty() || authority.containsChar('@'))
        return a;
    // "Host:8443" gives host "host" and port 8443. A bracketed IPv6 address is refused, by the
    // port check or by the host's character check.
    const int colon = authority.lastIndexOfChar(':');
    if (colon >= 0)
    {
        const auto portText = authority.substring(colon + 1);
        // Five digits at most keep getIntValue from overflowing. The value is not limited to
        // 65535, as ports are only compared for equality.
        if (portText.isEmpty() || !portText.containsOnly("0123456789") || portText.length() > 5)
            return a;
        a.port = portText.getIntValue();
        a.host = authority.substring(0, colon).toLowerCase();
    }
    else
    {
        a.port = defaultPort(a.scheme);
        a.host = authority.toLowerCase();
    }
    if (a.host.isEmpty() || !a.host.containsOnly("abcdefghijklmnopqrstuvwxyz0123456789.-"))
        return a;
    auto tail = rest.substring(authorityEnd);
    const int queryStart = tail.indexOfAnyOf("?#");
    a.hasQueryOrFragment = queryStart >= 0;
    a.path = queryStart >= 0 ? tail.substring(0, queryStart) : tail;
    if (a.path.isEmpty())
        a.path = "/";
    a.valid = true;
    return a;
}

bool isLoopback(const Address& a)
{
    // Only this literal counts; "localhost" is not matched and so needs https.
    return a.host == "127.0.0.1";
}

/** Same scheme, host and port as the configured address, over https unless that
    address is the local content server's. */
bool isOriginOf(const Address& a, const juce::String& configured)
{
    // An empty or malformed configured address matches nothing. Its path plays no part in the
    // comparison.
    const auto c = parse(configured);
    if (!c.valid || a.host != c.host || a.port != c.port || a.scheme != c.scheme)
        return false;
    return a.scheme == "https" || isLoopback(c);
}

bool isMediaPath(const Address& a, const juce::String& host, const juce::String& prefix)
{
    // An empty host turns the service off. The added "/" makes "/embed" match "/embed" and
    // "/embed/x" but not "/embedded".
    return host.isNotEmpty() && a.scheme == "https" && a.port == 443 && a.host == host.toLowerCase() &&
           (a.path == prefix || a.path.startsWith(prefix + "/"));
}
} // namespace

NewsLinkPolicy::Sites NewsLinkPolicy::configuredSites()
{
    auto& connection = ServerConnection::getInstance();
    Sites sites;
    sites.siteAddress = juce::String(connection.getWebRoot());
    sites.downloadAddress = juce::String(connection.getDownloadBase());
    sites.audioHost = "player.audio-service.invalid";
    sites.videoHost = "www.video-service.invalid";
    return sites;
}

NewsLinkPolicy::PageLoad NewsLinkPolicy::decidePageLoad(const juce::String& url, const Sites& sites)
{
    // Must come before parse, which would refuse this text for having no "://".
    if (url == "about:blank")
        return PageLoad::allow;
    const auto a = parse(url);
    if (!a.valid)
        return PageLoad::refuse;
    const bool onSite = isOriginOf(a, sites.siteAddress);
    // Tested before the general site rule, which would otherwise load the site's own archives as
    // pages. The ending is case-sensitive, and a query such as "?f=a.zip" does not make an
    // archive.
    if (url.endsWith(".zip") && !a.hasQueryOrFragment)
        return onSite || isOriginOf(a, sites.downloadAddress) ? PageLoad::importArchive : PageLoad::refuse;
    if (onSite || isMediaPath(a, sites.audioHost, "/player") || isMediaPath(a, sites.videoHost, "/embed"))
        return PageLoad::allow;
    return PageLoad::refuse;
}

NewsLinkPolicy::NewWindow NewsLinkPolicy::decideNewWindow(const juce::String& url, const Sites& sites)
{
    const auto a = parse(url);
    if (!a.valid)
        return NewWindow::ignore;
    if (isOriginOf(a, sites.downloadAddress))
        return NewWindow::openHere;
    // Only the audio service has this way out; a new window for the video host is not given to the
    // system browser.
    if (sites.audioHost.isNotEmpty() && a.scheme == "https" && a.host == sites.audioHost.toLowerCase())
        return NewWindow::openInSystemBrowser;
    return NewWindow::ignore;
}

juce::String NewsLinkPolicy::startPage(const juce::String& language, const Sites& sites)
{
    auto site = sites.siteAddress;
    // Strips all trailing slashes, so the path appended below, which starts with its own, never
    // yields a double one.
    while (site.endsWithChar('/'))
        site = site.dropLastCharacters(1);
    return site + (language == "en" ? "/en/quorvel-news/" : "/ja/quorvel-news/");
}

juce::String NewsLinkPolicy::archiveGroupName(const juce::String& url)
{
    // "Set.v2.zip" gives "Set.v2", as only the last ".zip" is cut.
    const auto last = url.fromLastOccurrenceOf("/", false, false);
    return last.upToLastOccurrenceOf(".zip", false, false);
}
