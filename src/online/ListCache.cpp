// SPDX-License-Identifier: GPL-3.0-or-later
#include "online/ListCache.h"

#include "devicelink/DebugLog.h"
#include "devicelink/UserFileWriter.h"
#include "online/LocalFolders.h"
#include "online/ServerConstants.h"

#include <cstring>

namespace
{
// Maps entry names to files below a cache folder and reads, writes and checks those files. Every
// path goes through getCacheEntryFile, which tests a name segment by segment and returns a default
// juce::File for a refused one, so callers must test for that before touching the disk. Both save
// functions end in writeCachedFile, which collects the content in memory and then hands it to
// UserFileWriter. Text entries are stored with a closing zero byte, which loadCachedText takes off
// again.
juce::File cacheFolder(int folderKind)
{
    return juce::File(juce::String(getLocalFolderPath(folderKind) + ServerConstants::cacheFolder));
}

// Both characters separate on every platform, so a name is split and checked the same way
// everywhere.
bool isSeparator(char c)
{
    return c == '/' || c == '\\';
}
} // namespace

bool isPlainCacheName(const std::string& name)
{
    // getChildFile would take "~..." for a home folder and leave the cache.
    if (name.empty() || name == "." || name == ".." || name.front() == '~')
        return false;
    // A std::string can hold a zero byte, but a system path ends at one, so the file opened could
    // differ from the name checked.
    for (const char c : name)
        if (isSeparator(c) || c == '\0')
            return false;
    return true;
}

juce::File getCacheEntryFile(const std::string& name, int folderKind)
{
    if (name.empty() || isSeparator(name.front()))
        return {};
    const auto folder = cacheFolder(folderKind);
    auto entry = folder;
    std::string segment;
    // Runs one step past the last character so that the final segment is handled too: "news/a.txt"
    // adds "news" at index 4 and "a.txt" at index 10, the length. A doubled or trailing separator
    // leaves an empty segment, which is refused.
    for (size_t i = 0; i <= name.size(); ++i)
    {
        if (i < name.size() && !isSeparator(name[i]))
        {
            segment += name[i];
            continue;
        }
        if (!isPlainCacheName(segment))
            return {};
        entry = entry.getChildFile(juce::String(segment));
        segment.clear();
    }
    return entry.isAChildOf(folder) ? entry : juce::File();
}

bool cachedFileExists(const std::string& name)
{
    const auto file = getCacheEntryFile(name);
    return file != juce::File() && file.existsAsFile();
}

juce::String loadCachedText(const std::string& name)
{
    juce::MemoryBlock block;
    if (!loadCachedFile(name, block) || block.getSize() == 0)
        return {};
    const auto* start = static_cast<const char*>(block.getData());
    const auto* end = start + block.getSize();
    // Cuts at the first zero: the stored bytes "ab" plus zero give a length of 2. An entry without
    // a zero is used to its full size.
    for (const auto* p = start; p != end; ++p)
        if (*p == '\0')
        {
            end = p;
            break;
        }
    return juce::String::fromUTF8(start, (int)(end - start));
}

bool loadCachedFile(const std::string& name, juce::MemoryBlock& block)
{
    const auto file = getCacheEntryFile(name);
    if (file == juce::File() || !file.existsAsFile())
        return false;
    // Read into a local block first, so a partial read cannot disturb the caller's data.
    juce::MemoryBlock data;
    if (!file.loadFileAsData(data))
        return false;
    block = std::move(data);
    return true;
}

bool saveCachedFile(const std::string& name, const juce::MemoryBlock& block, int folderKind)
{
    if (block.getSize() == 0)
        return false;
    return writeCachedFile(
        name, folderKind, [&block](juce::OutputStream& out) { out.write(block.getData(), block.getSize()); });
}

void saveCachedText(const std::string& name, const juce::String& text)
{
    writeCachedFile(name, 0,
                    [&text](juce::OutputStream& out)
                    {
                        const auto utf8 = text.toRawUTF8();
                        out.write(utf8, std::strlen(utf8) + 1); // the terminating zero is part of the entry
                    });
}

bool writeCachedFile(const std::string& name, int folderKind,
                     const std::function<void(juce::OutputStream&)>& writer)
{
    const auto target = getCacheEntryFile(name, folderKind);
    if (target == juce::File())
    {
        debugLog("cache: refusing entry name '%s'", name.c_str());
        return false;
    }
    if (target.isDirectory() && !target.deleteFile()) // an empty folder gives way; one with content does not
        return false;
    // Creates missing parent folders as well, which names such as "news/a.txt" need on first use;
    // an existing folder counts as success.
    if (!target.getParentDirectory().createDirectory())
        return false;

    // Kind 1 holds the emulation backups, which the user keeps: the one checked writer
    // (temporary file, stream status and size checked, then renamed) writes every entry.
    juce::MemoryOutputStream content;
    // Runs before any file is written, so an exception from the writer leaves here with an
    // existing entry file unchanged.
    writer(content);
    return UserFileWriter::write(target, content.getData(), content.getDataSize());
}
