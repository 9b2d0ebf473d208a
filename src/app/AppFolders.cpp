// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AppFolders.h"

#include <cstdlib>

namespace
{
constexpr size_t registryValueBufferSize = 260;
constexpr juce::int64 registryFileSizeLimit = 64 * 1024;

bool endsInSeparator(const std::string& text)
{
    return !text.empty() && (text.back() == '/' || text.back() == '\\');
}
} // namespace

juce::File getRegistryFile()
{
    const char* path = std::getenv("QUORVEL_REGISTRY_FILE");
    if (path == nullptr || *path == '\0')
        return juce::File("/etc/quorvel/registry");
    // As a shell user means it: "./registry" names the file beside where the program
    // was started (a leading "~" is the home folder).
    return juce::File::getCurrentWorkingDirectory().getChildFile(path);
}

std::string readRegistryString(const std::string& valueName)
{
    const auto file = getRegistryFile();
    if (!file.existsAsFile() || file.getSize() > registryFileSizeLimit)
        return {};

    juce::StringArray lines;
    file.readLines(lines);
    for (const auto& line : lines)
    {
        const auto trimmed = line.trim();
        if (trimmed.isEmpty() || trimmed.startsWithChar('#') || trimmed.startsWithChar(';'))
            continue;
        const int equals = trimmed.indexOfChar('=');
        if (equals <= 0 || trimmed.substring(0, equals).trim() != juce::String(valueName))
            continue;
        const std::string value = trimmed.substring(equals + 1).trim().toStdString();
        // The installer's values fit the system's path buffer; a longer one counts as absent.
        return value.size() < registryValueBufferSize ? value : std::string();
    }
    return {};
}

std::string joinPath(std::string base, std::initializer_list<std::string> components)
{
    for (const auto& component : components)
    {
        if (!endsInSeparator(base))
            base += '/';
        base += component;
    }
    return base;
}

void ensureTrailingSeparator(std::string& path)
{
    if (!endsInSeparator(path))
        path += '/';
}

std::string getInstallPath()
{
    auto path = readRegistryString("InstallPath");
    if (!path.empty())
        return path;
    // Never the working directory: the translations and manuals would then come from
    // wherever the program happened to be started.
    // The framework's executable location is argv[0] taken relative to the working
    // directory of the moment; the kernel's link names the file itself.
    auto executable = juce::File("/proc/self/exe").getLinkedTarget();
    if (!executable.existsAsFile())
        executable = juce::File::getSpecialLocation(juce::File::currentExecutableFile);
    return executable.getParentDirectory().getFullPathName().toStdString();
}

std::string getDefaultLanguage()
{
    auto language = readRegistryString("language");
    return language.empty() ? std::string("en") : language;
}

std::string getTranslationFilePath()
{
    return joinPath(getInstallPath(), "Localization", "strings.trans");
}

std::string getManualPath(const std::string& language)
{
    if (language == "en")
        return joinPath(getInstallPath(), "documentation", "en", "Kest Quorvel Reference Guidel_e.pdf");
    return joinPath(getInstallPath(), "documentation", "jp", "Kest Quorvel Reference Guidel_j.pdf");
}

juce::File getDocumentsFolder()
{
    return juce::File::getSpecialLocation(juce::File::userDocumentsDirectory).getChildFile("KEST Quorvel");
}

bool createUserFolder(const juce::File& folder, std::vector<std::pair<juce::File, juce::File>>* keptAside)
{
    if (folder.isDirectory())
        return true;
    // From the outermost folder that is missing inwards.
    juce::Array<juce::File> missing;
    for (auto place = folder; !place.isDirectory(); place = place.getParentDirectory())
    {
        missing.insert(0, place);
        if (place.getParentDirectory() == place)
            break;
    }
    for (const auto& place : missing)
    {
        if (place.existsAsFile())
        {
            const auto aside =
                place.getSiblingFile(place.getFileName() + ".kept").getNonexistentSibling(false);
            if (!place.moveFileTo(aside))
                return false;
            if (keptAside != nullptr)
                keptAside->emplace_back(place, aside);
        }
        if (!place.isDirectory() && !place.createDirectory())
            return false;
    }
    return folder.isDirectory();
}

juce::File getLegacyPatchPoolPath()
{
    // The framework's per-user data folder on Linux (XDG_DATA_HOME or ~/.local/share)
    // plays the part of the local application-data folder.
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    juce::File base = (dataHome != nullptr && juce::File::isAbsolutePath(dataHome))
                          ? juce::File(dataHome)
                          : juce::File("~/.local/share");
    return base.getChildFile("KEST Quorvel").getChildFile("FromPC").getChildFile("PatchPool");
}
