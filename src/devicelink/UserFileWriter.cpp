// SPDX-License-Identifier: GPL-3.0-or-later
#include "devicelink/UserFileWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <mutex>

namespace
{
std::mutex faultMutex;
std::function<juce::int64(const juce::File&)> faultHook;
std::function<juce::int64(const juce::File&)> shortWriteHook;

juce::int64 injectedLimit(const juce::File& target)
{
    std::lock_guard<std::mutex> lock(faultMutex);
    return faultHook ? faultHook(target) : -1;
}

juce::int64 injectedShortening(const juce::File& target)
{
    std::lock_guard<std::mutex> lock(faultMutex);
    return shortWriteHook ? shortWriteHook(target) : -1;
}

bool fail(juce::String* error, const juce::String& reason)
{
    if (error != nullptr)
        *error = reason;
    return false;
}

/** The temporary file beside target is "." + its name + this + a number + ".tmp". */
const char* const temporaryInfix = ".part";

juce::String notWritten(const juce::File& target)
{
    return "cannot write \"" + target.getFullPathName() + "\" (disk full or not writable)";
}

/** Writes into a temporary file beside target what produce puts into the stream, checks
    it, and renames it over target. produce returns false for a failure of its own (it has
    then set the error); expectedSize is the size the finished file must have, or -1 when
    only produce knows it (it sets it then). */
bool writeChecked(
    const juce::File& target, juce::String* error,
    const std::function<bool(juce::OutputStream&, juce::int64 limit, juce::int64& expectedSize)>& produce)
{
    if (target.isDirectory())
        return fail(error, "\"" + target.getFullPathName() + "\" is a folder");
    const auto folder = target.getParentDirectory();
    if (!folder.isDirectory() && !folder.createDirectory())
        return fail(error, "cannot create the folder \"" + folder.getFullPathName() + "\"");

    // Beside the target, so the rename stays on one file system and is atomic.
    const auto temp =
        folder.getNonexistentChildFile("." + target.getFileName() + temporaryInfix, ".tmp", false);
    const auto limit = injectedLimit(target);
    const auto shortened = injectedShortening(target);
    juce::int64 expectedSize = -1;
    bool written = false;
    bool ownFailure = false;
    {
        juce::FileOutputStream out(temp);
        if (out.openedOk())
        {
            out.setPosition(0);
            out.truncate();
            written = produce(out, limit, expectedSize);
            if (shortened >= 0 && shortened < out.getPosition() && out.setPosition(shortened))
                out.truncate();
            ownFailure = !written && error != nullptr && error->isNotEmpty();
            out.flush(); // fsyncs on this platform
            written = written && out.getStatus().wasOk();
        }
    }
    if (!written || expectedSize < 0 || temp.getSize() != expectedSize)
    {
        temp.deleteFile();
        return ownFailure ? false : fail(error, notWritten(target));
    }
    if (std::rename(temp.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        temp.deleteFile();
        return fail(error, "cannot replace \"" + target.getFullPathName() + "\"");
    }
    return true;
}

/** Writes count bytes, as a disk that fills at limit (when >= 0) would. */
bool writeLimited(juce::OutputStream& out, const void* data, size_t count, juce::int64 limit)
{
    if (count == 0)
        return true;
    if (limit >= 0)
    {
        const auto room = juce::jmax((juce::int64)0, limit - out.getPosition());
        if ((juce::int64)count > room)
        {
            if (room > 0)
                out.write(data, (size_t)room);
            return false;
        }
    }
    return out.write(data, count);
}
} // namespace

namespace UserFileWriter
{
bool write(const juce::File& target, const void* data, size_t size, juce::String* error)
{
    if (error != nullptr)
        error->clear();
    return writeChecked(target, error,
                        [&](juce::OutputStream& out, juce::int64 limit, juce::int64& expected)
                        {
                            expected = (juce::int64)size;
                            return writeLimited(out, data, size, limit);
                        });
}

bool write(const juce::File& target, const juce::MemoryBlock& data, juce::String* error)
{
    return write(target, data.getData(), data.getSize(), error);
}

bool writeText(const juce::File& target, const juce::String& text, juce::String* error)
{
    const auto utf8 = text.toUTF8();
    return write(target, utf8.getAddress(), utf8.sizeInBytes() - 1, error);
}

bool writeFromStream(const juce::File& target, juce::InputStream& in, juce::int64 maxBytes,
                     juce::String* error, bool* tooLong, juce::int64* written, bool* wrongLength)
{
    if (error != nullptr)
        error->clear();
    if (tooLong != nullptr)
        *tooLong = false;
    if (wrongLength != nullptr)
        *wrongLength = false;
    const auto announced = in.getTotalLength();
    juce::int64 total = 0;
    const bool ok = writeChecked(
        target, error,
        [&](juce::OutputStream& out, juce::int64 limit, juce::int64& expected)
        {
            juce::HeapBlock<char> buffer(65536);
            for (;;)
            {
                const int got = in.read(buffer, 65536);
                if (got <= 0)
                    break;
                total += got;
                if (total > maxBytes)
                {
                    if (tooLong != nullptr)
                        *tooLong = true;
                    return fail(error, "\"" + target.getFileName() + "\" is larger than allowed");
                }
                if (!writeLimited(out, buffer, (size_t)got, limit))
                    return false;
            }
            // A stream that knows its length and ended short was cut (a broken archive entry,
            // a read error): what was written is not the whole.
            if (announced >= 0 && total != announced)
            {
                if (wrongLength != nullptr)
                    *wrongLength = true;
                return fail(error, "\"" + target.getFileName() + "\" could not be read to its end");
            }
            expected = total;
            return true;
        });
    if (ok && written != nullptr)
        *written = total;
    return ok;
}

bool isRegularFile(const juce::File& file)
{
    std::error_code failed;
    return std::filesystem::is_regular_file(std::filesystem::u8path(file.getFullPathName().toStdString()),
                                            failed);
}

bool copyFile(const juce::File& source, const juce::File& target, juce::String* error)
{
    if (error != nullptr)
        error->clear();
    if (!source.existsAsFile())
        return fail(error, "\"" + source.getFullPathName() + "\" is not there");
    if (!isRegularFile(source))
        return fail(error, "\"" + source.getFullPathName() + "\" is not a regular file");
    juce::FileInputStream in(source);
    if (!in.openedOk())
        return fail(error, "cannot read \"" + source.getFullPathName() + "\"");
    return writeFromStream(target, in, std::numeric_limits<juce::int64>::max(), error);
}

int removeStaleTemporaries(const juce::File& folder, const juce::StringArray& writtenNames)
{
    int removed = 0;
    for (const auto& file :
         folder.findChildFiles(juce::File::findFiles, false, juce::String(".*") + temporaryInfix + "*.tmp"))
    {
        // ".<target>.part<digits>.tmp", the digits only where the plain name was taken.
        const auto stem = file.getFileName().substring(1).dropLastCharacters(4);
        const int infix = stem.lastIndexOf(temporaryInfix);
        if (infix <= 0 || !stem.substring(infix + (int)strlen(temporaryInfix)).containsOnly("0123456789"))
            continue;
        const auto target = stem.substring(0, infix);
        const bool ours =
            std::any_of(writtenNames.begin(), writtenNames.end(),
                        [&](const juce::String& name) { return target.matchesWildcard(name, false); });
        if (ours && !file.isSymbolicLink() && file.deleteFile())
            ++removed;
    }
    return removed;
}

void setFaultForTesting(std::function<juce::int64(const juce::File&)> fault)
{
    std::lock_guard<std::mutex> lock(faultMutex);
    faultHook = std::move(fault);
}

void setShortWriteForTesting(std::function<juce::int64(const juce::File&)> shortening)
{
    std::lock_guard<std::mutex> lock(faultMutex);
    shortWriteHook = std::move(shortening);
}
} // namespace UserFileWriter
