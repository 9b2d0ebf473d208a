// SPDX-License-Identifier: GPL-3.0-or-later
// The version and port-name lists held by the ServerConnection.
#include "online/ServerConnection.h"

#include "online/ServerConstants.h"
#include "online/ServerListReading.h"

#include <algorithm>

// Turns list texts into the records the connection holds and answers questions about them. Each
// parser reads into a local vector first and swaps it in under listLock only when the text was
// usable, so readers on other threads see either the old list or the new one. Listeners and the
// port-name receiver are called after the lock is released, which lets them use the getters here;
// the getters return copies.
void ServerConnection::parseAppVersionList(const juce::String& text, bool notify)
{
    std::vector<AppVersionRecord> records;
    if (text.isEmpty() || !readAppVersionList(text, records))
        throw ServerStatusError;
    // Noted now because the move below leaves records in an unspecified state.
    const bool any = !records.empty();
    {
        std::lock_guard<std::mutex> guard(listLock);
        appVersions = std::move(records);
    }
    if (notify && any)
        notifyListeners([](ConnectionListener* l) { l->appVersionsReceived(); });
}

void ServerConnection::parseModelVersionList(const juce::String& text, bool notify)
{
    std::vector<FirmwareVersionRecord> records;
    if (text.isEmpty() || !readModelVersionList(text, records))
        throw ServerStatusError;
    const bool any = !records.empty();
    {
        std::lock_guard<std::mutex> guard(listLock);
        firmwareVersions = std::move(records);
    }
    if (notify && any)
        notifyListeners([](ConnectionListener* l) { l->firmwareVersionsReceived(); });
}

void ServerConnection::parsePortNameList(juce::String text)
{
    if (text.isEmpty())
        throw ServerStatusError;
    std::vector<std::string> names;
    if (!readPortNameList(text, names))
        return; // not a list of names: the accepted names stay
    // An empty name would match every port; the port manager drops such names, so a
    // list of nothing else would leave it with no name at all.
    names.erase(std::remove(names.begin(), names.end(), std::string()), names.end());
    // The list ["", ""] ends here with nothing changed, while ["", "A"] goes on as ["A"].
    if (names.empty())
        return;
    std::function<void(const std::vector<std::string>&)> receiver;
    {
        std::lock_guard<std::mutex> guard(listLock);
        portNames = names;
        // Copied together with storing the names, so that the call can be made without the lock.
        receiver = portNameReceiver;
    }
    if (receiver)
        receiver(names);
}

void ServerConnection::setPortNameReceiver(std::function<void(const std::vector<std::string>&)> receiver)
{
    std::vector<std::string> names;
    {
        std::lock_guard<std::mutex> guard(listLock);
        // Storing the receiver and reading the names under one lock means that a list arriving at
        // the same time is delivered by this call or by parsePortNameList, never by neither.
        portNameReceiver = receiver;
        names = portNames;
    }
    if (receiver && !names.empty())
        receiver(names);
}

std::vector<std::string> ServerConnection::getPortNames() const
{
    std::lock_guard<std::mutex> guard(listLock);
    return portNames;
}

AppVersionRecord ServerConnection::getAppVersion() const
{
    std::lock_guard<std::mutex> guard(listLock);
    for (const auto& record : appVersions)
        if (record.appName == ServerConstants::ownAppName)
            return record;
    return appVersions.empty() ? AppVersionRecord{} : appVersions.front();
}

FirmwareVersionRecord ServerConnection::getFirmwareVersion(uint32_t modelId) const
{
    std::lock_guard<std::mutex> guard(listLock);
    // Returns the first match; readModelVersionList keeps each id once, so there is no second.
    for (const auto& record : firmwareVersions)
        if (record.modelId == modelId)
            return record;
    return {};
}
