// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/** The two backup files the emulator pedal leaves for each model it stops emulating,
    and where they live.

    Patch backup: the raw data of every patch, each exactly one patch size long (zero
    padded), concatenated, nothing else. Favourites backup: 8 bytes per effect, the
    effect id and the favourite flag (0 or 1), both int32 little-endian. The same patch
    layout is used by the initial patches that come with each emulatable model. */

/** One favourites entry. */
struct FavouriteBackupEntry
{
    int32_t effectId = 0;
    bool favourite = false;
};

/** Concatenates the patches, each padded with zero bytes (or cut) to patchSize; empty
    when patchSize is 0 or there are no patches. */
juce::MemoryBlock buildPatchBackup(const std::vector<juce::MemoryBlock>& patches, size_t patchSize);

/** Cuts a patch backup into pieces of patchSize bytes, the last one zero padded; no
    pieces when patchSize is 0. */
std::vector<juce::MemoryBlock> splitPatchBackup(const void* data, size_t size, size_t patchSize);

juce::MemoryBlock buildFavouritesBackup(const std::vector<FavouriteBackupEntry>& entries);

/** The whole entries of a favourites backup; a trailing partial entry is ignored. Any
    stored flag other than 0 counts as set. */
std::vector<FavouriteBackupEntry> parseFavouritesBackup(const void* data, size_t size);

/** "_Emulation_Backup_" / "_Metadata_Backup_" + the model name; empty when the model
    name (it comes from the server's lists) is not a plain name that may name a file. */
std::string patchBackupName(const std::string& modelName);
std::string favouritesBackupName(const std::string& modelName);

/** The file `name` in the "cache/" folder of a local folder kind; a default juce::File
    when the name is not a plain file name. */
juce::File getCacheFile(const std::string& name, int folderKind);

/** Every file of the kind-0 cache folder whose name begins with prefix. */
std::vector<juce::File> listCacheFiles(const std::string& prefix);
