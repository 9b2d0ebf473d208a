// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** The one way a file the user keeps (pool databases, patch and clip files, settings) is
    written: into a temporary file beside the target, flushed to the disk, its stream status
    and size checked, and only then renamed over the target in one step. A crash, a full
    disk or a read-only folder therefore leaves either the old file or the new one, never
    an empty, cut or appended one; on failure the temporary file is removed and the target
    is untouched.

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

/** Tests only: when set, called with the target before each write; returning a byte
    count n >= 0 makes the write fail after n bytes, as a full disk would; -1 lets it
    through. Pass nullptr to remove. */
void setFaultForTesting(std::function<juce::int64(const juce::File&)> fault);
} // namespace UserFileWriter
