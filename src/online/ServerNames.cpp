// SPDX-License-Identifier: GPL-3.0-or-later
#include "online/ServerNames.h"

#include "online/ServerConnection.h"

#include <vector>

namespace
{
constexpr size_t maxNameLength = 64;

bool isNameCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '+' || c == '.';
}

bool startsWith(const std::string& text, const std::string& prefix)
{
    return !prefix.empty() && text.compare(0, prefix.size(), prefix) == 0;
}

char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c;
}

/** The character a "%2e", "%2f" or "%5c" stands for (any case), or 0 for other text. */
char decodedSeparatorOrDot(const std::string& text, size_t at)
{
    if (at + 2 >= text.size() || text[at] != '%')
        return 0;
    const std::string code{lowerAscii(text[at + 1]), lowerAscii(text[at + 2])};
    return code == "2e" ? '.' : code == "2f" ? '/' : code == "5c" ? '/' : 0;
}

/** The address with its scheme and host in lower case and its path resolved the way a
    server may read it: percent-encoded dots and slashes decoded, backslashes taken as
    slashes, empty and "." segments dropped and ".." segments applied. Query and fragment
    are left out. Empty when the address has no "scheme://" or a ".." climbs above the
    root, so that it matches no base. */
std::string normalisedAddress(const std::string& address)
{
    const auto schemeEnd = address.find("://");
    if (schemeEnd == std::string::npos)
        return {};
    const auto pathStart = address.find_first_of("/\\?#", schemeEnd + 3);
    std::string origin = address.substr(0, pathStart);
    for (auto& c : origin)
        c = lowerAscii(c);
    if (pathStart == std::string::npos)
        return origin + "/";

    std::string path;
    for (size_t i = pathStart; i < address.size() && address[i] != '?' && address[i] != '#'; ++i)
    {
        if (const char decoded = decodedSeparatorOrDot(address, i))
        {
            path += decoded;
            i += 2;
        }
        else
            path += address[i] == '\\' ? '/' : address[i];
    }

    std::vector<std::string> segments;
    size_t from = 0;
    while (from <= path.size())
    {
        auto to = path.find('/', from);
        if (to == std::string::npos)
            to = path.size();
        const auto segment = path.substr(from, to - from);
        if (segment == "..")
        {
            if (segments.empty())
                return {};
            segments.pop_back();
        }
        else if (!segment.empty() && segment != ".")
            segments.push_back(segment);
        from = to + 1;
    }
    std::string result = origin;
    for (const auto& segment : segments)
        result += "/" + segment;
    // A trailing slash keeps "base/" a folder that "base/x" lies below, and no longer a
    // prefix of "base-other/x".
    if (segments.empty() || path.back() == '/')
        result += "/";
    return result;
}

bool isBelow(const std::string& url, const std::string& base)
{
    const auto normalisedBase = normalisedAddress(base);
    const auto normalisedUrl = normalisedAddress(url);
    return !normalisedBase.empty() && !normalisedUrl.empty() && startsWith(normalisedUrl, normalisedBase);
}
} // namespace

bool isSafeServerName(const std::string& name, bool allowSpaces)
{
    if (name.empty() || name.size() > maxNameLength || name.front() == '.' ||
        name.find("..") != std::string::npos)
        return false;
    for (size_t i = 0; i < name.size(); ++i)
    {
        const char c = name[i];
        if (isNameCharacter(c))
            continue;
        const bool innerSpace = c == ' ' && i > 0 && i + 1 < name.size() && name[i - 1] != ' ';
        if (!(allowSpaces && innerSpace))
            return false;
    }
    return true;
}

bool isAllowedDownloadUrl(const ServerConnection& connection, const std::string& url)
{
    if (url.find_first_of(" \t\r\n") != std::string::npos)
        return false;
    if (startsWith(url, "https://") && url.size() > 8)
        return true;
    // Plain http (or a local folder) only where the user or a test pointed the program,
    // compared after resolving what a server would resolve: a plain prefix test lets
    // "<base>x/../../elsewhere" through.
    return isBelow(url, connection.getDownloadBase()) || isBelow(url, connection.getWebRoot());
}
