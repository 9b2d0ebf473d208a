// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/EmulationBackup.h"

#include "online/ListCache.h"
#include "online/LocalFolders.h"
#include "online/ServerConstants.h"
#include "online/ServerNames.h"

#include <algorithm>
#include <cstring>

namespace
{
// Turns patches and favourites into flat byte blocks and back, and names and finds the cache files
// for such backups. File contents are neither read nor written here; callers get blocks, names and
// juce::File objects. Neither format stores a header or count, so a patch block must be split with
// the same patchSize it was built with. A refused model name gives an empty string, and a refused
// cache name gives a default file.
constexpr size_t favouriteEntrySize = 8;

// The shifts fix the byte order whatever the host's own is: 258 is stored as 02 01 00 00.
void putInt32LE(uint8_t* out, int32_t value)
{
    const auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(v >> (8 * i));
}

int32_t getInt32LE(const uint8_t* in)
{
    // Collected unsigned, because a top byte of 0x80 or more shifted by 24 would not fit a signed
    // int.
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<uint32_t>(in[i]) << (8 * i);
    return static_cast<int32_t>(v);
}

std::string backupName(const char* prefix, const std::string& modelName)
{
    // The name becomes part of a file name in the user's documents.
    if (!isSafeServerName(modelName, true))
        return {};
    return prefix + modelName;
}
} // namespace

juce::MemoryBlock buildPatchBackup(const std::vector<juce::MemoryBlock>& patches, size_t patchSize)
{
    juce::MemoryBlock out;
    if (patchSize == 0 || patches.empty())
        return out;
    // Zero-filled first, so short patches need no padding step: with patchSize 100, a 60-byte
    // second patch fills bytes 100 to 159 and 160 to 199 stay zero.
    out.setSize(patchSize * patches.size(), true);
    auto* bytes = static_cast<uint8_t*>(out.getData());
    for (size_t i = 0; i < patches.size(); ++i)
        if (patches[i].getSize() > 0) // an empty block's data is null
            std::memcpy(bytes + i * patchSize, patches[i].getData(),
                        std::min(patchSize, patches[i].getSize()));
    return out;
}

std::vector<juce::MemoryBlock> splitPatchBackup(const void* data, size_t size, size_t patchSize)
{
    std::vector<juce::MemoryBlock> pieces;
    if (patchSize == 0 || data == nullptr)
        return pieces;
    const auto* bytes = static_cast<const uint8_t*>(data);
    // 250 bytes at patchSize 100 give three pieces, the last with 50 bytes of data. The condition
    // keeps size - offset above zero.
    for (size_t offset = 0; offset < size; offset += patchSize)
    {
        juce::MemoryBlock piece(patchSize, true);
        std::memcpy(piece.getData(), bytes + offset, std::min(patchSize, size - offset));
        pieces.push_back(std::move(piece));
    }
    return pieces;
}

juce::MemoryBlock buildFavouritesBackup(const std::vector<FavouriteBackupEntry>& entries)
{
    juce::MemoryBlock out(entries.size() * favouriteEntrySize, true);
    auto* bytes = static_cast<uint8_t*>(out.getData());
    for (size_t i = 0; i < entries.size(); ++i)
    {
        putInt32LE(bytes + i * favouriteEntrySize, entries[i].effectId);
        putInt32LE(bytes + i * favouriteEntrySize + 4, entries[i].favourite ? 1 : 0);
    }
    return out;
}

std::vector<FavouriteBackupEntry> parseFavouritesBackup(const void* data, size_t size)
{
    std::vector<FavouriteBackupEntry> entries;
    if (data == nullptr)
        return entries;
    const auto* bytes = static_cast<const uint8_t*>(data);
    // Testing the entry's end keeps reads inside the data: of 20 bytes, offsets 0 and 8 are read,
    // but 16 would need 24.
    for (size_t offset = 0; offset + favouriteEntrySize <= size; offset += favouriteEntrySize)
        entries.push_back({getInt32LE(bytes + offset), getInt32LE(bytes + offset + 4) != 0});
    return entries;
}

std::string patchBackupName(const std::string& modelName)
{
    return backupName("_Emulation_Backup_", modelName);
}

std::string favouritesBackupName(const std::string& modelName)
{
    return backupName("_Metadata_Backup_", modelName);
}

juce::File getCacheFile(const std::string& name, int folderKind)
{
    if (!isPlainCacheName(name))
        return {};
    return getCacheEntryFile(name, folderKind);
}

std::vector<juce::File> listCacheFiles(const std::string& prefix)
{
    std::vector<juce::File> result;
    const juce::File folder(juce::String(getLocalFolderPath(0) + ServerConstants::cacheFolder));
    if (!folder.isDirectory())
        return result;
    // The false keeps the search out of subfolders. Results keep the iterator's order, unsorted.
    for (const auto& entry : juce::RangedDirectoryIterator(folder, false, "*", juce::File::findFiles))
    {
        const std::string name = entry.getFile().getFileName().toStdString();
        // A name shorter than the prefix compares unequal, and an empty prefix matches every file.
        if (name.compare(0, prefix.size(), prefix) == 0)
            result.push_back(entry.getFile());
    }
    return result;
}
