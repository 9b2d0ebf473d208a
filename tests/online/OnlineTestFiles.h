// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "online/LocalFolders.h"
#include "online/ServerConstants.h"

#include <juce_core/juce_core.h>

#include <string>

/** The cache folder of the test's home, and raw access to its files, so tests check
    bytes on disk without going through the code under test. */
inline juce::File testCacheFolder()
{
    return juce::File(juce::String(getLocalFolderPath(0) + ServerConstants::cacheFolder));
}

inline std::string readBytes(const juce::File& file)
{
    juce::MemoryBlock block;
    if (!file.loadFileAsData(block))
        return {};
    return std::string(static_cast<const char*>(block.getData()), block.getSize());
}

inline void writeBytes(const juce::File& file, const std::string& bytes)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithData(bytes.data(), bytes.size());
}
