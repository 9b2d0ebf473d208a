// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

/** The program's installation folder, default language and the folders it keeps its
    files in.

    The installer's two values ("InstallPath", "language") come from a read-only
    key=value file, the registry file: the path in the environment variable
    QUORVEL_REGISTRY_FILE (a relative one taken from the working directory), else
    /etc/quorvel/registry. Nothing here reports an error;
    a missing file or value gives the fallback. */

/** Where the registry file is looked for. */
juce::File getRegistryFile();

/** The value's text from the registry file, or empty (no file, no such value, or a
    value of 260 bytes or more). Lines are "name=value"; blanks around both are
    dropped, lines starting with '#' or ';' are comments. */
std::string readRegistryString(const std::string& valueName);

/** Appends each component in turn, with "/" before it unless the text so far ends in
    '/' or '\\' (so an empty base gives a path beginning with "/"). */
std::string joinPath(std::string base, std::initializer_list<std::string> components);

template <typename... Components>
std::string joinPath(std::string base, const Components&... components)
{
    return joinPath(std::move(base), {std::string(components)...});
}

/** Appends "/" unless the text ends in '/' or '\\'. */
void ensureTrailingSeparator(std::string& path);

/** The registry's "InstallPath", else the folder of the running executable. */
std::string getInstallPath();

/** The registry's "language", else "en". */
std::string getDefaultLanguage();

/** install folder / "Localization" / "strings.trans". */
std::string getTranslationFilePath();

/** The English manual for exactly "en", the Japanese one for any other text. */
std::string getManualPath(const std::string& language);

/** "KEST Quorvel" in the user's Documents folder (not created). */
juce::File getDocumentsFolder();

/** Makes folder (and its missing parents) a folder. A plain file of the user's that
    stands in the way is never deleted: it is renamed to its name + ".kept" (made unique)
    and its old and new place are added to keptAside. False when the folder could not be
    made. */
bool createUserFolder(const juce::File& folder,
                      std::vector<std::pair<juce::File, juce::File>>* keptAside = nullptr);

/** Where an older version kept its patch pool: the user's local data folder /
    "KEST Quorvel" / "FromPC" / "PatchPool". */
juce::File getLegacyPatchPoolPath();
