// SPDX-License-Identifier: GPL-3.0-or-later
#include "online/LocalFolders.h"

#include <juce_core/juce_core.h>

// Builds the per-user folder path for a kind and cuts a path down to its last component. The
// folder path ends in a separator, so callers can append a name directly.
std::string getLocalFolderPath(int kind)
{
    const auto separator = juce::File::getSeparatorString();
    if (kind == 1)
    {
        const auto documents = juce::File::getSpecialLocation(juce::File::userDocumentsDirectory);
        return (documents.getFullPathName() + separator + "KEST Quorvel/HVB-8PatchBackup" + separator)
            .toStdString();
    }
    const auto appData = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory);
    return (appData.getFullPathName() + separator + (kind == 2 ? "QV3" : "QV") + separator).toStdString();
}

std::string getLastPathComponent(std::string path)
{
    // Either separator counts, whichever comes last: "a/b\c" gives "c".
    const auto position = path.find_last_of("\\/");
    if (position == std::string::npos)
        return path;
    return path.substr(position + 1);
}
