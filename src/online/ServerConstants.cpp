// SPDX-License-Identifier: GPL-3.0-or-later
#include "online/ServerConstants.h"

#include <cstdlib>

namespace
{
// Fixes the server addresses and list names during static initialisation, so a later change of the
// environment has no effect. Each of the two addresses comes from its variable or a fallback, and
// the more specific bases are built by appending a folder to downloadBase.
std::string fromEnvironment(const char* name, const char* fallback)
{
    const char* value = std::getenv(name);
    // A variable that is set but empty counts as unset.
    std::string text = (value != nullptr && *value != '\0') ? value : fallback;
    // Names are appended without a separator: "host/files" becomes "host/files/", while
    // "host/files/" stays as it is.
    if (text.empty() || text.back() != '/')
        text += '/';
    return text;
}
} // namespace

namespace ServerConstants
{
// Defined in dependency order: the derived bases below read downloadBase.
const std::string cacheFolder = "cache/";
const std::string webRoot = fromEnvironment("QUORVEL_WEB_ROOT", "https://www.quorvel.invalid/");
const std::string downloadBase =
    fromEnvironment("QUORVEL_DOWNLOAD_BASE", "https://download.quorvel.invalid/archive/QUORVEL/");
const std::string colorSvgBase = downloadBase + "ColorSvg/";
const std::string firmwareUpdateBase = downloadBase + "FirmwareUpdate/";
const std::string kdlModuleBase = downloadBase + "KDLF7_2/";
const std::string hvbBase = downloadBase + "HVB/";
const std::string emulatableModelList = "EmulatableModel7_1.lst";
const std::string kdlList = "AllKDL7_2.lst";
const std::string newsListEnglish = "news/QV3Newsnav_e.txt";
const std::string newsListJapanese = "news/QV3Newsnav_j.txt";
const std::string appVersionList = "AppVersion.lst";
const std::string ownAppName = "Brenvick";
const std::string portNameList = "QuorvelMIDIPortName7.json";
const std::string modelVersionList = "ModelVersion7_2.lst";
} // namespace ServerConstants
