// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ModelPictureLoader.h"

#include "online/HttpFetch.h"
#include "online/ListCache.h"
#include "online/LocalFolders.h"
#include "online/ServerConnection.h"
#include "online/ServerNames.h"

#include <thread>

namespace
{
// Turns a picture's address into an image, from the disk cache or over the network, and keeps no
// state between calls. Both ways first ask cacheEntryFor for a name, so an address without an
// acceptable one is neither read nor fetched. A fetch then downloads, decodes and saves on a
// detached thread, and only the callback returns to the message thread.
bool startsWith(const std::string& text, const std::string& prefix)
{
    return !prefix.empty() && text.compare(0, prefix.size(), prefix) == 0;
}
} // namespace

bool ModelPictureLoader::isServerPictureUrl(const std::string& url)
{
    if (!startsWith(url, "http://") && !startsWith(url, "https://"))
        return false;
    auto& connection = ServerConnection::getInstance();
    for (const auto& base : {connection.getWebRoot(), connection.getDownloadBase()})
    {
        // A base without its final '/' would let "http://host:80" match "http://host:8080".
        std::string prefix = base;
        if (!prefix.empty() && prefix.back() != '/')
            prefix += '/';
        // An unset base is still empty here and startsWith refuses an empty prefix, so it lets no
        // address through.
        if (startsWith(url, prefix))
            return true;
    }
    return false;
}

std::string ModelPictureLoader::cacheEntryFor(const std::string& url)
{
    const std::string name = getLastPathComponent(url);
    if (!isPlainCacheName(name) || !isSafeServerName(name))
        return {};
    // Only the last component enters the entry, so two addresses that end alike share one.
    return std::string(cacheFolder) + "/" + name;
}

juce::Image ModelPictureLoader::decode(const juce::MemoryBlock& bytes)
{
    if (bytes.isEmpty())
        return {};
    return juce::ImageFileFormat::loadFrom(bytes.getData(), bytes.getSize());
}

juce::Image ModelPictureLoader::loadCached(const std::string& url)
{
    const std::string entry = cacheEntryFor(url);
    juce::MemoryBlock bytes;
    if (entry.empty() || !loadCachedFile(entry, bytes))
        return {};
    return decode(bytes);
}

void ModelPictureLoader::fetchAsync(const std::string& url, std::function<void(juce::Image)> done)
{
    const std::string entry = cacheEntryFor(url);
    if (entry.empty() || !isServerPictureUrl(url))
        return;
    // Everything is captured by value, because the detached thread can outlive the caller and its
    // strings.
    std::thread(
        [url, entry, done = std::move(done)]
        {
            const HttpResponse response = fetchUrl(juce::URL(juce::String(url)), fetchDeadlineMs);
            if (!response.isWholeOk())
                return;
            const juce::Image picture = decode(response.body);
            if (!picture.isValid())
                return;
            // Saved only once decoded, so bytes that are no picture stay out of the cache.
            saveCachedFile(entry, response.body);
            juce::MessageManager::callAsync([done, picture] { done(picture); });
        })
        .detach();
}
