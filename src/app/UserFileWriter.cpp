// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/UserFileWriter.h"

#include <cstdio>
#include <mutex>

namespace
{
// Replaces a file by filling a hidden sibling and renaming it over the target. The block and text
// versions both end in the raw-bytes write, which reports each failure through fail. The fault
// hook is the only shared state, and faultMutex guards both its replacement and its calls.
std::mutex faultMutex;
std::function<juce::int64(const juce::File&)> faultHook;

// The hook runs with faultMutex held, so it must not call write or setFaultForTesting: either
// would lock the same mutex again.
juce::int64 injectedLimit(const juce::File& target)
{
    std::lock_guard<std::mutex> lock(faultMutex);
    return faultHook ? faultHook(target) : -1;
}

bool fail(juce::String* error, const juce::String& reason)
{
    if (error != nullptr)
        *error = reason;
    return false;
}
} // namespace

namespace UserFileWriter
{
bool write(const juce::File& target, const void* data, size_t size, juce::String* error)
{
    if (target.isDirectory())
        return fail(error, "\"" + target.getFullPathName() + "\" is a folder");
    const auto folder = target.getParentDirectory();
    if (!folder.isDirectory() && !folder.createDirectory())
        return fail(error, "cannot create the folder \"" + folder.getFullPathName() + "\"");

    // Beside the target, so the rename stays on one file system and is atomic.
    const auto temp = folder.getNonexistentChildFile("." + target.getFileName() + ".part", ".tmp", false);
    const auto limit = injectedLimit(target);
    bool written = false;
    {
        // The inner scope closes the stream before the size is checked and the file renamed.
        juce::FileOutputStream out(temp);
        if (out.openedOk())
        {
            // The stream starts at the end of an existing file, so rewinding and truncating drop
            // whatever is there.
            out.setPosition(0);
            out.truncate();
            // With size 100 and limit 40, 40 bytes are written and the comparison with size then
            // fails the write. Size 0 skips out.write and still leaves an empty file.
            const auto count = limit >= 0 ? juce::jmin((juce::int64)size, limit) : (juce::int64)size;
            written = (count == 0 || out.write(data, (size_t)count)) && count == (juce::int64)size;
            out.flush(); // fsyncs on this platform
            // Read after the flush, because buffered bytes may fail only when they reach the disk.
            written = written && out.getStatus().wasOk();
        }
    }
    if (!written || temp.getSize() != (juce::int64)size)
    {
        temp.deleteFile();
        return fail(error, "cannot write \"" + target.getFullPathName() + "\" (disk full or not writable)");
    }
    if (std::rename(temp.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        temp.deleteFile();
        return fail(error, "cannot replace \"" + target.getFullPathName() + "\"");
    }
    return true;
}

bool write(const juce::File& target, const juce::MemoryBlock& data, juce::String* error)
{
    return write(target, data.getData(), data.getSize(), error);
}

bool writeText(const juce::File& target, const juce::String& text, juce::String* error)
{
    // sizeInBytes includes the terminating zero: "abc" gives 4, so 3 bytes are written.
    const auto utf8 = text.toUTF8();
    return write(target, utf8.getAddress(), utf8.sizeInBytes() - 1, error);
}

void setFaultForTesting(std::function<juce::int64(const juce::File&)> fault)
{
    std::lock_guard<std::mutex> lock(faultMutex);
    faultHook = std::move(fault);
}
} // namespace UserFileWriter
