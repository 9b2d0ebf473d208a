// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <string>

/** The on-disk cache of server lists and files: "cache/" below a local folder
    (getLocalFolderPath). Folder kind 0 is the program's own data folder; the emulation
    backups use kind 1 through writeCachedFile.

    Entry names are relative paths inside the cache folder ("news/QV3Newsnav_e.txt");
    "/" and "\\" both separate. A name that is empty, absolute, or has an empty, ".",
    ".." or "~..." segment names no entry: reads find nothing and writes write nothing, so no
    operation here ever touches a file outside the cache folder. */

/** True for a name usable as a single cache file name as it comes from the server:
    not empty, not "." or "..", not beginning with "~", and without "/" or "\\". */
bool isPlainCacheName(const std::string& name);

/** The file of an entry, or a default juce::File when the name names no entry. */
juce::File getCacheEntryFile(const std::string& name, int folderKind = 0);

/** True when the kind-0 entry exists and is a file. */
bool cachedFileExists(const std::string& name);

/** The kind-0 entry as UTF-8 text (a stored terminating zero ends it); empty when the
    entry is missing, a folder, or cannot be read. */
juce::String loadCachedText(const std::string& name);

/** Reads the whole kind-0 entry into block; true only when every byte was read. The
    block is left as it was otherwise. */
bool loadCachedFile(const std::string& name, juce::MemoryBlock& block);

/** Stores the bytes of block; an empty block writes nothing and keeps the entry. True
    only when the entry now holds the block (false for an empty block). */
bool saveCachedFile(const std::string& name, const juce::MemoryBlock& block, int folderKind = 0);

/** Stores the text's UTF-8 bytes and one terminating zero byte (kind 0). */
void saveCachedText(const std::string& name, const juce::String& text);

/** Replaces an entry with what writer puts into the stream. The new content goes to a
    hidden temporary file beside the entry, is flushed to disk and then renamed over
    the entry, so readers see the old entry or the new one, never a part. On any
    failure (the file cannot be created, the writer throws, the rename fails) the old
    entry stays; a writer's exception is passed on after the clean-up. Returns true
    when the entry was replaced. */
bool writeCachedFile(const std::string& name, int folderKind,
                     const std::function<void(juce::OutputStream&)>& writer);
