// SPDX-License-Identifier: GPL-3.0-or-later
#include "online/ZipUnpacking.h"

#include "devicelink/DebugLog.h"
#include "devicelink/UserFileWriter.h"
#include "online/DownloadFailure.h"
#include "online/StagedUnpack.h"

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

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

[[noreturn]] void fail(const std::string& text, DownloadFailure::Kind kind)
{
    throw DownloadFailure(kind, text);
}

uint32_t readLe32(const uint8_t* p)
{
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

uint32_t readLe16(const uint8_t* p)
{
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8);
}

/** The CRC-32 that the archive's central directory stores for each entry, in the
    framework's order of entries. The framework keeps these to itself and checks none,
    so the directory is read here once more; empty when it cannot be read, or does not
    name the entries the framework found (count, names and sizes) and fill the size its
    end record gives, since a checksum of another entry would check nothing. Each record
    follows the one before after its name, extra field and comment: the usual zip tools
    store extra fields (times, owners) in every record. */
std::vector<uint32_t> storedChecksums(const juce::File& archive, const juce::ZipFile& zip)
{
    constexpr uint32_t endSignature = 0x06054b50, entrySignature = 0x02014b50;
    constexpr juce::int64 endRecord = 22, entryRecord = 46;
    juce::FileInputStream in(archive);
    const juce::int64 length = in.openedOk() ? in.getTotalLength() : 0;
    if (length < endRecord)
        return {};

    // The end record is the last one within its largest possible comment.
    const juce::int64 tail = std::min<juce::int64>(length, 65535 + endRecord);
    juce::MemoryBlock end;
    if (!in.setPosition(length - tail) || in.readIntoMemoryBlock(end, (ssize_t)tail) != (size_t)tail)
        return {};
    const auto* e = static_cast<const uint8_t*>(end.getData());
    juce::int64 at = tail - endRecord;
    while (at >= 0 && readLe32(e + at) != endSignature)
        --at;
    if (at < 0)
        return {};
    const auto count = (size_t)readLe16(e + at + 10);
    const juce::int64 directorySize = readLe32(e + at + 12);
    juce::int64 offset = readLe32(e + at + 16);
    if (count != (size_t)zip.getNumEntries() || offset >= length || directorySize > length - offset)
        return {};

    // Only the directory's stated size is read: an end record pointing at the archive's
    // start must not make the whole download be read twice.
    juce::MemoryBlock directory;
    // Some writers point just past the first entry's signature; the framework allows it.
    const juce::int64 from = std::max<juce::int64>(0, offset - 4);
    const juce::int64 upTo = offset + directorySize;
    if (!in.setPosition(from) ||
        in.readIntoMemoryBlock(directory, (ssize_t)(upTo - from)) != (size_t)(upTo - from))
        return {};
    const auto* d = static_cast<const uint8_t*>(directory.getData());
    const auto size = (juce::int64)directory.getSize();
    juce::int64 pos = offset - from;
    if (pos + 4 > size || readLe32(d + pos) != entrySignature)
        pos = offset - from - 4;
    const juce::int64 first = pos;

    std::vector<uint32_t> checksums;
    for (size_t i = 0; i < count; ++i)
    {
        if (pos < 0 || pos + entryRecord > size || readLe32(d + pos) != entrySignature)
            return {};
        const auto* r = d + pos;
        const juce::int64 nameLength = readLe16(r + 28);
        if (pos + entryRecord + nameLength > size)
            return {};
        const auto* entry = zip.getEntry((int)i);
        if (entry == nullptr || (juce::int64)readLe32(r + 24) != entry->uncompressedSize ||
            juce::String::fromUTF8((const char*)r + entryRecord, (int)nameLength) != entry->filename)
            return {};
        checksums.push_back(readLe32(r + 16));
        pos += entryRecord + nameLength + readLe16(r + 30) + readLe16(r + 32);
    }
    // An end record that counts fewer entries than its directory holds hides the rest.
    if (pos - first != directorySize)
        return {};
    return checksums;
}

/** An entry's bytes on their way to the disk, checked against the CRC-32 the archive
    stores once its stated length has passed. A mismatch withholds the last bytes, so the
    checked writer finds the entry short of its length and keeps nothing of it; damaged()
    then tells the two apart. */
class ChecksummedStream : public juce::InputStream
{
public:
    ChecksummedStream(juce::InputStream& entryStream, juce::int64 entrySize, uint32_t storedCrc)
        : stream(entryStream), size(entrySize), expected(storedCrc)
    {
    }

    juce::int64 getTotalLength() override { return size; }
    bool isExhausted() override { return mismatch || stream.isExhausted(); }
    juce::int64 getPosition() override { return count; }
    bool setPosition(juce::int64) override { return false; }

    int read(void* destination, int maxBytes) override
    {
        if (mismatch)
            return 0;
        const int got = stream.read(destination, maxBytes);
        if (got <= 0)
            return got;
        crc = ::crc32(crc, static_cast<const Bytef*>(destination), (uInt)got);
        count += got;
        // More bytes than stated are left to the writer, which refuses an entry whose
        // length is not the stated one.
        if (count == size && crc != expected)
        {
            mismatch = true;
            return 0;
        }
        return got;
    }

    bool damaged() const { return mismatch; }

private:
    juce::InputStream& stream;
    const juce::int64 size;
    const uint32_t expected;
    uLong crc = ::crc32(0L, Z_NULL, 0);
    juce::int64 count = 0;
    bool mismatch = false;
};

} // namespace

juce::Array<juce::File> unpackZipFile(const juce::File& archive, const std::string& url,
                                      std::string destination, juce::int64 maxEntryBytes,
                                      juce::int64 maxTotalBytes)
{
    using Kind = DownloadFailure::Kind;
    juce::ZipFile zip(new juce::FileInputSource(archive));
    const int count = zip.getNumEntries();
    if (count == 0)
        fail("Unknown format of " + url + " - 0 zip file entries: " + std::to_string(count),
             Kind::notAnArchive);

    const auto checksums = storedChecksums(archive, zip);
    if (checksums.size() != (size_t)count)
        fail("Damaged archive " + url + ": its directory cannot be read", Kind::damaged);

    const bool several = count > 1;
    if (!several && !juce::File::isAbsolutePath(juce::String(destination)))
        fail("Unable to save uncompressed data to file: " + destination, Kind::localFile);
    juce::File folder;
    if (several)
    {
        folder = juce::File(juce::String(destination));
        if (!juce::File::isAbsolutePath(juce::String(destination)) || !folder.isDirectory())
            fail("Multiple (" + std::to_string(count) + ") entries in " + url + ". But input path (" +
                     destination + ") isn't a directory!",
                 Kind::notAnArchive);
        if (!endsWithSeparator(destination))
            destination += (char)juce::File::getSeparatorChar();
    }

    // Decide every target first: one hostile name, two entries for one place, or sizes
    // over the limits as the archive states them refuse the whole archive, so nothing of
    // it lands anywhere.
    std::vector<juce::File> targets((size_t)count);
    std::set<juce::String> files, folders;
    juce::int64 statedTotal = 0;
    for (int i = 0; i < count; ++i)
    {
        const auto* entry = zip.getEntry(i);
        statedTotal += entry->uncompressedSize;
        if (entry->uncompressedSize > maxEntryBytes || statedTotal > maxTotalBytes)
            fail("Unable to uncompress " + url, Kind::tooLarge);
        auto place = juce::File(juce::String(destination));
        if (several)
        {
            if (entry->uncompressedSize == 0 && !entry->isSymbolicLink)
                continue; // folder entries and empty files name nothing
            place = placeBelow(folder, shortNameOf(entry->filename));
            if (place == juce::File())
                fail("Unsafe entry name in " + url + ": " + entry->filename.toStdString(), Kind::unsafe);
        }
        if (isSkipped(*entry, place))
            continue;
        // The second would replace the first: the archive does not say which is meant.
        const auto path = place.getFullPathName();
        if (!files.insert(path).second)
            fail("Damaged archive " + url + ": two entries for " + entry->filename.toStdString(),
                 Kind::damaged);
        // Nor can one name be a file and a folder holding another entry, whichever comes first.
        bool fileAbove = false;
        for (auto up = place.getParentDirectory(); several && up != folder && up.isAChildOf(folder);
             up = up.getParentDirectory())
        {
            fileAbove = fileAbove || files.count(up.getFullPathName()) > 0;
            folders.insert(up.getFullPathName());
        }
        if (fileAbove || folders.count(path) > 0)
            fail("Damaged archive " + url + ": " + entry->filename.toStdString() +
                     " and another entry need one place as a file and as a folder",
                 Kind::damaged);
        if (place.isDirectory() && place.getNumberOfChildFiles(juce::File::findFilesAndDirectories) > 0)
            fail("Unable to save uncompressed data to file: " + place.getFullPathName().toStdString(),
                 Kind::localFile);
        targets[(size_t)i] = place;
    }
    if (std::all_of(targets.begin(), targets.end(), [](const juce::File& t) { return t == juce::File(); }))
        return {};

    StagedUnpack staged(several ? folder : juce::File(juce::String(destination)), several);
    if (!staged.isReady())
        fail("Unable to save uncompressed data to file: " + destination, Kind::localFile);
    // Another unpack there could replace the files again: the user must get them first.
    if (!staged.getKeptLeftOvers().isEmpty())
        fail("Unable to put back the files an earlier unpack replaced; they are kept in " +
                 staged.getKeptLeftOvers().getFirst().getFullPathName().toStdString(),
             Kind::localFile);

    // The stated sizes may lie: the bytes themselves are counted too.
    juce::int64 unpackedTotal = 0;
    for (int i = 0; i < count; ++i)
    {
        const auto* entry = zip.getEntry(i);
        const auto& target = targets[(size_t)i];
        if (target == juce::File())
            continue;

        std::unique_ptr<juce::InputStream> in(zip.createStreamForEntry(i));
        if (in == nullptr)
            fail("Unable to uncompress " + url, Kind::damaged);

        // Written whole or not at all: a full disk or an entry cut short of its stated
        // size leaves no file that looks whole, and no partial one.
        // Nor is an entry used whose bytes are not those the archive stored.
        const auto allowed = std::min(maxEntryBytes, maxTotalBytes - unpackedTotal);
        ChecksummedStream checked(*in, entry->uncompressedSize, checksums[(size_t)i]);
        juce::int64 copied = 0;
        bool tooLong = false, wrongLength = false;
        if (!UserFileWriter::writeFromStream(staged.stagedFor(target), checked, allowed, nullptr, &tooLong,
                                             &copied, &wrongLength))
        {
            if (checked.damaged())
                fail("Checksum mismatch in " + url + ": " + entry->filename.toStdString(), Kind::damaged);
            if (tooLong)
                fail("Unable to uncompress " + url, Kind::tooLarge);
            if (wrongLength)
                fail("Unable to uncompress " + url, Kind::damaged);
            fail("Unable to save uncompressed data to file: " + target.getFullPathName().toStdString(),
                 Kind::localFile);
        }
        unpackedTotal += copied;
    }

    // Every entry passed: now they replace what was there, all of them or none. A put-back
    // that fails outweighs the failure that called for it: the user's file is in the
    // staging folder then, and the text names it.
    const auto failMoving = [&](const std::string& text, Kind kind)
    {
        if (!staged.undo())
            fail(text + "; the files it replaced are kept in " +
                     staged.getFolder().getFullPathName().toStdString(),
                 Kind::localFile);
        fail(text, kind);
    };
    std::vector<juce::File> moving;
    std::copy_if(targets.begin(), targets.end(), std::back_inserter(moving),
                 [](const juce::File& target) { return target != juce::File(); });
    if (!staged.planMoves(moving))
        fail("Unable to save uncompressed data to file: " + destination, Kind::localFile);
    juce::Array<juce::File> written;
    for (int i = 0; i < count; ++i)
    {
        const auto& target = targets[(size_t)i];
        if (target == juce::File())
            continue;
        // Two downloads may create the same new folder at once; JUCE's createDirectory
        // fails for the one that loses that race, create_directories does not.
        std::error_code folderError;
        std::filesystem::create_directories(target.getParentDirectory().getFullPathName().toStdString(),
                                            folderError);
        // Creating the parents may have met a link planted since the check above.
        if (several && placeBelow(folder, target.getRelativePathFrom(folder).toStdString()) != target)
            failMoving("Unsafe entry name in " + url + ": " + zip.getEntry(i)->filename.toStdString(),
                       Kind::unsafe);
        if (!staged.moveIntoPlace(target))
            failMoving("Unable to save uncompressed data to file: " + target.getFullPathName().toStdString(),
                       Kind::localFile);
        written.add(target);
    }
    staged.commit();
    for (const auto& file : written)
        debugLog("Wrote local file: %s", file.getFullPathName().toRawUTF8());
    return written;
}
