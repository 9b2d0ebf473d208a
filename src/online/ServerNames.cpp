// SPDX-License-Identifier: GPL-3.0-or-later
#include "online/ServerNames.h"

#include "online/ServerConnection.h"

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
    // Plain http (or a local folder) only where the user or a test pointed the program.
    return startsWith(url, connection.getDownloadBase()) || startsWith(url, connection.getWebRoot());
}
