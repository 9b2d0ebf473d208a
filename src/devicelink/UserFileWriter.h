// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** The one way a file the user keeps (pool databases, patch and clip files, settings,
    copies into the pools, downloads and unpacked archives) is written: into a temporary file beside the
   target, flushed to the disk, its stream status and size checked, and only then renamed over the target in
   one step. A crash, a full disk or a read-only folder therefore leaves either the old file or the new one,
   never an empty, cut or appended one; on failure the temporary file is removed and the target is untouched.

    The framework's File::replaceWithData is not used: it renames a temporary file over the
    target even when writing it failed. */
namespace UserFileWriter
{
/** Writes size bytes to target atomically. Returns false (and the reason in error, when
    given) if anything failed; the target is then as it was. Creates the parent folder. */
bool write(const juce::File& target, const void* data, size_t size, juce::String* error = nullptr);

bool write(const juce::File& target, const juce::MemoryBlock& data, juce::String* error = nullptr);

/** Writes the text as UTF-8 without a byte-order mark. */
bool writeText(const juce::File& target, const juce::String& text, juce::String* error = nullptr);

/** True for a regular file (also one reached through a symbolic link), looked at without
    opening it: a named pipe or a device under a file's name is none, and opening one can
    wait for ever. Every file the user hands over (a drop) is checked with this first. */
bool isRegularFile(const juce::File& file);

/** Copies source to target through the same checked path, so a full disk or a cut read
    never leaves a short copy that looks whole: the bytes read must be the source's size,
    every write must succeed, and the copy's size is checked before the rename. A source
    that is no regular file (isRegularFile) is not opened. Returns
    false (reason in error) and leaves no partial file when anything failed. */
bool copyFile(const juce::File& source, const juce::File& target, juce::String* error = nullptr);

/** Writes what the stream gives into target atomically, at most maxBytes of it. Fails
    when the stream holds more (tooLong is then set, when given), when it gives other than
    the length it announced (a cut download or archive entry; wrongLength is then set), or
    when anything is not written; no partial file is left. written receives the byte count
    on success. */
bool writeFromStream(const juce::File& target, juce::InputStream& in, juce::int64 maxBytes,
                     juce::String* error = nullptr, bool* tooLong = nullptr, juce::int64* written = nullptr,
                     bool* wrongLength = nullptr);

/** Removes the temporary files that writes into folder left behind when the program was
    killed during them: only this writer's own names, ".<target>.part.tmp" or
    ".<target>.part<number>.tmp" directly in folder, and only for a target name that one
    of writtenNames (wildcards, "*.wav") matches, the files the program writes there; a
    user's own hidden file of a like name stays. Call it only while nothing writes there, at
    start. Returns how many went. */
int removeStaleTemporaries(const juce::File& folder, const juce::StringArray& writtenNames);

/** Tests only: when set, called with the target before each write; returning a byte
    count n >= 0 makes the write (or copy) fail after n bytes, as a full disk would; -1 lets it
    through. Pass nullptr to remove. */
void setFaultForTesting(std::function<juce::int64(const juce::File&)> fault);

/** Tests only: when set, called with the target before each write; returning n >= 0 cuts
    the written file to n bytes while every write still reports success, as a disk that
    loses data without saying so would; -1 leaves it whole. Pass nullptr to remove. */
void setShortWriteForTesting(std::function<juce::int64(const juce::File&)> shortening);
} // namespace UserFileWriter
