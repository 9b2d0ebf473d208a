// SPDX-License-Identifier: GPL-3.0-or-later
#include "online/ZipUnpacking.h"

#include "devicelink/DebugLog.h"
#include "devicelink/UserFileWriter.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace
{
bool endsWithSeparator(const std::string& path)
{
    return !path.empty() && (path.back() == '/' || path.back() == '\\');
}

std::string shortNameOf(const juce::String& storedName)
{
    const auto name = storedName.toStdString();
    const auto backslash = name.rfind('\\');
    return backslash == std::string::npos ? name : name.substr(backslash + 1);
}

bool isSkipped(const juce::ZipFile::ZipEntry& entry, const juce::File& target)
{
    const auto fileName = target.getFileName();
    return entry.uncompressedSize == 0 || entry.isSymbolicLink || fileName.isEmpty() ||
           fileName.startsWithChar('.');
}

/** The entry's place below folder, or a default File when the name would leave it:
    absolute names, empty, "." and ".." segments, segments that getChildFile would expand
    as a home folder ("~", "~name"), and any existing symbolic link on the way are
    refused. */
juce::File placeBelow(const juce::File& folder, const std::string& shortName)
{
    if (shortName.empty() || shortName.front() == '/')
        return {};
    juce::File place = folder;
    juce::StringArray segments;
    segments.addTokens(juce::String(shortName), "/", "");
    for (int i = 0; i < segments.size(); ++i)
    {
        const auto& segment = segments[i];
        const bool last = i == segments.size() - 1;
        if (segment == "." || segment == ".." || segment.startsWithChar('~') || (segment.isEmpty() && !last))
            return {};
        if (segment.isEmpty())
            break;
        place = place.getChildFile(segment);
        if (place.isSymbolicLink())
            return {};
    }
    return place.isAChildOf(folder) ? place : juce::File();
}

[[noreturn]] void fail(const std::string& text)
{
    throw std::runtime_error(text);
}
} // namespace

juce::Array<juce::File> unpackZipFile(const juce::File& archive, const std::string& url,
                                      std::string destination, juce::int64 maxEntryBytes,
                                      juce::int64 maxTotalBytes)
{
    juce::ZipFile zip(new juce::FileInputSource(archive));
    const int count = zip.getNumEntries();
    if (count == 0)
        fail("Unknown format of " + url + " - 0 zip file entries: " + std::to_string(count));

    const bool several = count > 1;
    if (!several && !juce::File::isAbsolutePath(juce::String(destination)))
        fail("Unable to save uncompressed data to file: " + destination);
    juce::File folder;
    if (several)
    {
        folder = juce::File(juce::String(destination));
        if (!juce::File::isAbsolutePath(juce::String(destination)) || !folder.isDirectory())
            fail("Multiple (" + std::to_string(count) + ") entries in " + url + ". But input path (" +
                 destination + ") isn't a directory!");
        if (!endsWithSeparator(destination))
            destination += (char)juce::File::getSeparatorChar();
    }

    // Decide every target first: one hostile name, or sizes over the limits as the
    // archive states them, refuse the whole archive, so nothing of it lands anywhere.
    std::vector<juce::File> targets((size_t)count);
    juce::int64 statedTotal = 0;
    for (int i = 0; i < count; ++i)
    {
        const auto* entry = zip.getEntry(i);
        statedTotal += entry->uncompressedSize;
        if (entry->uncompressedSize > maxEntryBytes || statedTotal > maxTotalBytes)
            fail("Unable to uncompress " + url);
        if (!several)
        {
            targets[(size_t)i] = juce::File(juce::String(destination));
            continue;
        }
        const auto shortName = shortNameOf(entry->filename);
        if (entry->uncompressedSize == 0 && !entry->isSymbolicLink)
            continue; // folder entries and empty files name nothing
        const auto place = placeBelow(folder, shortName);
        if (place == juce::File())
            fail("Unsafe entry name in " + url + ": " + entry->filename.toStdString());
        targets[(size_t)i] = place;
    }

    // The stated sizes may lie: the bytes themselves are counted too, and an archive that
    // turns out larger than allowed takes back what it wrote.
    juce::Array<juce::File> written;
    juce::int64 unpackedTotal = 0;
    const auto failOverLimit = [&](const juce::File& partial)
    {
        partial.deleteFile();
        for (const auto& file : written)
            file.deleteFile();
        fail("Unable to uncompress " + url);
    };
    for (int i = 0; i < count; ++i)
    {
        const auto* entry = zip.getEntry(i);
        const auto& target = targets[(size_t)i];
        if (target == juce::File() || isSkipped(*entry, target))
            continue;

        std::unique_ptr<juce::InputStream> in(zip.createStreamForEntry(i));
        if (in == nullptr)
            fail("Unable to uncompress " + url);

        // A folder in the target's place goes when it is empty; one with content makes the
        // write fail below.
        if (target.isDirectory())
            target.deleteFile();
        // Two downloads may create the same new folder at once; JUCE's createDirectory
        // fails for the one that loses that race, create_directories does not.
        std::error_code folderError;
        std::filesystem::create_directories(target.getParentDirectory().getFullPathName().toStdString(),
                                            folderError);
        // Creating the parents may have met a link planted since the check above.
        if (several && placeBelow(folder, target.getRelativePathFrom(folder).toStdString()) != target)
            fail("Unsafe entry name in " + url + ": " + entry->filename.toStdString());

        // Written whole or not at all: a full disk or an entry cut short of its stated
        // size leaves no file that looks whole, and no partial one.
        const auto allowed = std::min(maxEntryBytes, maxTotalBytes - unpackedTotal);
        juce::int64 copied = 0;
        bool tooLong = false, wrongLength = false;
        if (!UserFileWriter::writeFromStream(target, *in, allowed, nullptr, &tooLong, &copied, &wrongLength))
        {
            // An entry larger than allowed, or other than its stated size, takes back the
            // whole archive.
            if (tooLong || wrongLength)
                failOverLimit(target);
            fail("Unable to save uncompressed data to file: " + target.getFullPathName().toStdString());
        }
        unpackedTotal += copied;
        written.add(target);

        debugLog("Wrote local file: %s", target.getFullPathName().toRawUTF8());
    }
    return written;
}
