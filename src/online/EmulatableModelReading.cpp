// SPDX-License-Identifier: GPL-3.0-or-later
#include "online/EmulatableModelReading.h"
#include "online/JsonNesting.h"

#include "online/LocalFolders.h"
#include "online/ServerListReading.h"
#include "online/ServerNames.h"

namespace
{
std::string textOf(const juce::var& object, const char* key)
{
    // A missing key, or an element that is not an object, yields a void value, which converts to
    // an empty text.
    return object.getProperty(juce::Identifier(key), juce::var()).toString().toStdString();
}

/** A name that ends up as a file name must be plain; an empty one names nothing, and
    the file job fails on it later, as it does for a missing address. */
bool isAcceptableFileName(const std::string& name)
{
    return name.empty() || isSafeServerName(name);
}
std::string lastSegmentOf(const std::string& address)
{
    // Trailing separators go first, so "x/patches.zip//" gives "patches.zip". The empty check
    // keeps back() valid for an address made only of separators.
    std::string path = address;
    while (!path.empty() && (path.back() == '/' || path.back() == '\\'))
        path.pop_back();
    return getLastPathComponent(path);
}
} // namespace

std::string localAllPatchNameFor(const std::string& allPatchAddress)
{
    const std::string segment = lastSegmentOf(allPatchAddress);
    const auto dot = segment.rfind('.');
    // Only the last dot counts: "P1.v2.zip" becomes "P1.v2.bin", "P1" becomes "P1.bin", and an
    // empty address gives just ".bin".
    return (dot == std::string::npos ? segment : segment.substr(0, dot)) + ".bin";
}

bool isEmulatableModelList(const juce::String& text)
{
    const auto root = parseOutsideJson(text);
    if (!root.isObject())
        return false;
    const auto models = root.getProperty("models", juce::var());
    return models.isVoid() || models.isArray();
}

std::vector<EmulatableModel> readEmulatableModelList(const juce::String& text,
                                                     std::vector<std::string>* refused)
{
    std::vector<EmulatableModel> records;
    const auto root = parseOutsideJson(text);
    // On a root that is not an object getProperty returns the void default, and getArray then
    // gives null, so both wrong shapes end in the empty result below.
    const auto* models = root.getProperty("models", juce::var()).getArray();
    if (models == nullptr)
        return records;

    for (const auto& element : *models)
    {
        EmulatableModel record;
        // An entry dropped here leaves no reason in refused; only the name check further down
        // does. "6E000C00" reads as 0x6E000C00.
        if (!parseHexUnsigned32(juce::String(textOf(element, "modelId")), record.modelId))
            continue;
        record.modelName = textOf(element, "modelName");
        record.jpegImage = textOf(element, "jpegImage");
        record.identityInfo = textOf(element, "identityInfo");
        record.allPatch = textOf(element, "allPatch");
        record.localAllPatchName = localAllPatchNameFor(record.allPatch);

        // The patches address is trimmed of trailing separators exactly as localAllPatchNameFor
        // trims it, so the segment checked here is the one the local ".bin" name was built from.
        const bool safe = (record.modelName.empty() || isSafeServerName(record.modelName, true)) &&
                          isAcceptableFileName(getLastPathComponent(record.jpegImage)) &&
                          isAcceptableFileName(getLastPathComponent(record.identityInfo)) &&
                          isAcceptableFileName(lastSegmentOf(record.allPatch));
        if (!safe)
        {
            // parseEmulatableModelList passes these reasons on to the connection's error list. One
            // refused entry does not stop the remaining ones from being read.
            if (refused != nullptr)
                refused->push_back("Unsafe emulatable model refused: " + record.modelName);
            continue;
        }
        records.push_back(record);
    }
    return records;
}
