// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/PatchPoolFiles.h"

#include "app/AppFolders.h"

juce::File getPatchPoolFolder()
{
    return getDocumentsFolder().getChildFile("Patches");
}

juce::File getPoolTrashFolder()
{
    return getDocumentsFolder().getChildFile("Temp");
}

juce::String makeLegalFileName(const juce::String& name)
{
    juce::String result;
    for (auto character : name)
    {
        const bool bad = character < 0x20 || juce::String("\\/:*?\"<>|").containsChar(character);
        result += bad ? juce::juce_wchar('_') : character;
    }
    if (result.trim().removeCharacters(".").isEmpty())
        result = "_" + result;
    return result;
}

juce::File getFileInFolder(const juce::File& folder, const juce::String& name)
{
    if (name.isEmpty() || name == "." || name == ".." || name.containsAnyOf("\\/") || name.containsChar(0))
        return {};
    auto file = folder.getChildFile(name);
    if (file.getParentDirectory() != folder)
        return {};
    return file;
}

juce::File writePatchFile(const PatchRecord& patch, const juce::File& folder, bool timeStamp,
                          const juce::String& prefix)
{
    juce::String base = prefix + juce::String::fromUTF8(patch.name.c_str());
    if (timeStamp)
        base << "-" << juce::String(juce::Time::currentTimeMillis());
    auto file = folder.getChildFile(makeLegalFileName(base) + ".kptc");
    if (file.exists())
        file = file.getNonexistentSibling(false);
    if (!folder.isDirectory() && !folder.createDirectory())
        return {};
    const void* data = patch.rawData != nullptr ? patch.rawData->getData() : nullptr;
    const size_t size = patch.rawData != nullptr ? patch.rawData->getSize() : 0;
    juce::FileOutputStream out(file, 32768);
    if (!out.openedOk())
        return {};
    if (size > 0)
        out.write(data, size);
    out.flush();
    if (out.getStatus().failed())
        return {};
    return file;
}

bool movePoolFile(const juce::File& source, const juce::File& destination)
{
    if (source == destination)
        return true;
    if (!source.existsAsFile())
        return false;
    if (destination.exists() && !destination.deleteRecursively())
        return false;
    return source.moveFileTo(destination);
}
