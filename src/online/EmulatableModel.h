// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

/** One model that the emulator pedal can take on, as the emulatable-model list names
    it, with the cache names of its three files.

    available is atomic because the file job of the model clears it on a worker thread
    while the pages and the device may be reading the record. */
struct EmulatableModel
{
    uint32_t modelId = 0;
    std::string modelName;         ///< also names the model's effect-module entry and its backups
    std::string jpegImage;         ///< address of the model's picture
    std::string identityInfo;      ///< address of the identity data written to the pedal
    std::string allPatch;          ///< address of the zip archive of the initial patches
    std::string localAllPatchName; ///< cache name of the unpacked initial patches ("<stem>.bin")
    std::atomic<bool> available{true};

    EmulatableModel() = default;
    EmulatableModel(const EmulatableModel& other) { *this = other; }
    EmulatableModel& operator=(const EmulatableModel& other)
    {
        modelId = other.modelId;
        modelName = other.modelName;
        jpegImage = other.jpegImage;
        identityInfo = other.identityInfo;
        allPatch = other.allPatch;
        localAllPatchName = other.localAllPatchName;
        available = other.available.load();
        return *this;
    }

    /** The same list entry: every field read from the list is equal. */
    bool isSameEntry(const EmulatableModel& other) const
    {
        return modelId == other.modelId && modelName == other.modelName && jpegImage == other.jpegImage &&
               identityInfo == other.identityInfo && allPatch == other.allPatch;
    }
};
