// SPDX-License-Identifier: GPL-3.0-or-later
#include "online/FirmwareArchive.h"

#include "devicelink/DebugLog.h"
#include "devicelink/UserFileWriter.h"
#include "online/HttpFetch.h"
#include "online/ServerConnection.h"
#include "online/ServerNames.h"

#include <stdexcept>

namespace
{
/** The stored name after its last '/' or '\', as bytes: a name from the archive need
    not be valid UTF-8, so it is never handled as text. */
std::string lastNameComponent(const juce::String& storedName)
{
    const std::string name(storedName.toRawUTF8());
    const auto cut = name.find_last_of("/\\");
    // "fw/v1\MAIN.BIN" gives "MAIN.BIN", while a folder entry such as "fw/" gives an empty name.
    return cut == std::string::npos ? name : name.substr(cut + 1);
}

bool equalsIgnoringAsciiCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        // Only A to Z are folded, independent of the locale; bytes outside ASCII must match
        // exactly.
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}
} // namespace

int findFirmwareEntry(juce::ZipFile& zip, const std::string& fileName)
{
    // An empty name would otherwise match folder entries, whose last component is empty too.
    if (fileName.empty())
        return -1;
    int found = -1;
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto* entry = zip.getEntry(i);
        // Symbolic links are passed over because such an entry holds the path of another file, not
        // firmware data. They do not count as a second candidate either.
        if (entry == nullptr || entry->isSymbolicLink ||
            !equalsIgnoringAsciiCase(lastNameComponent(entry->filename), fileName))
            continue;
        // The scan goes on after a hit just to reach this test: "a/MAIN.BIN" together with
        // "b/main.bin" gives -1.
        if (found >= 0)
            return -1;
        found = i;
    }
    return found;
}

juce::File extractFirmwareFile(const juce::MemoryBlock& archive, const std::string& archiveName,
                               const std::string& fileName, const juce::File& target,
                               juce::int64 maxFileBytes)
{
    // The stream reads the archive bytes in place without copying them, so archive must stay alive
    // and unchanged while zip is in use. The zip object deletes the stream.
    juce::ZipFile zip(new juce::MemoryInputStream(archive, false), true);
    // The ZipFile constructor reports no error; bytes that are not a zip archive show up here as
    // zero entries.
    if (zip.getNumEntries() == 0)
        throw std::runtime_error("Unknown format of " + archiveName + " - 0 zip file entries: 0");

    const int index = findFirmwareEntry(zip, fileName);
    if (index < 0)
        return {};
    const auto expected = zip.getEntry(index)->uncompressedSize;
    std::unique_ptr<juce::InputStream> in(zip.createStreamForEntry(index));
    // The announced size is checked before anything is written. A size of zero is refused, and one
    // equal to maxFileBytes is still accepted.
    if (in == nullptr || expected <= 0 || expected > maxFileBytes)
        throw std::runtime_error("Unable to uncompress " + archiveName);

    // Written beside the target first and checked: a firmware file that is there is a whole one.
    bool tooLong = false, wrongLength = false;
    // The two flags separate an entry whose data does not fit its announced size from a failure to
    // save the file, so that each gets its own error text.
    if (!UserFileWriter::writeFromStream(target, *in, expected, nullptr, &tooLong, nullptr, &wrongLength))
    {
        if (tooLong || wrongLength)
            throw std::runtime_error("Unable to uncompress " + archiveName + ": " + fileName +
                                     " is incomplete");
        throw std::runtime_error("Unable to save uncompressed data to file: " +
                                 target.getFullPathName().toStdString());
    }
    debugLog("Wrote local file: %s", target.getFullPathName().toRawUTF8());
    return target;
}

juce::File downloadFirmwareFile(ServerConnection& connection, const std::string& url,
                                const std::string& archiveName, const std::string& fileName,
                                const juce::File& target)
{
    try
    {
        // The connection state and the address are both checked before any request is sent.
        if (connection.getStatus() == ServerStatusError)
            throw std::runtime_error("Unable to download - server is in an error state");
        if (!isAllowedDownloadUrl(connection, url))
            throw std::runtime_error("Unable to download - address not allowed: " + url);

        // The whole archive is held in memory, limited by archiveBytes; the unpacked file has its
        // own limit, entryBytes, applied below.
        const auto response = fetchUrl(juce::URL(juce::String(url)), connection.getRequestDeadline(),
                                       connection.getTransferLimits().archiveBytes);
        if (response.statusCode <= 0)
            throw std::runtime_error("Unable to download - no connection");
        if (!response.isWholeOk())
            throw std::runtime_error("Unable to download file: " + url);
        // An archive without a single matching entry is not an error here: the default File is
        // returned and nothing is reported, so callers must check for it.
        return extractFirmwareFile(response.body, archiveName, fileName, target,
                                   connection.getTransferLimits().entryBytes);
    }
    catch (const std::runtime_error& e)
    {
        // Extraction failures arrive here too, since that call is inside the try. The bare throw
        // passes on the same exception; types other than std::runtime_error leave without being
        // reported.
        connection.reportError(e.what());
        throw;
    }
}
