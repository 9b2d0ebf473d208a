// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

/** Server addresses and list names. The two addresses are read once from the
    environment (QUORVEL_WEB_ROOT, QUORVEL_DOWNLOAD_BASE); without them they name a
    host under the reserved .invalid domain, so the program starts offline. Every base
    ends in "/" and names are appended to it directly. */
namespace ServerConstants
{
extern const std::string cacheFolder;
extern const std::string webRoot;
extern const std::string downloadBase;
extern const std::string colorSvgBase;
extern const std::string firmwareUpdateBase;
extern const std::string kdlModuleBase;
extern const std::string hvbBase;
extern const std::string emulatableModelList;
extern const std::string kdlList;
extern const std::string newsListEnglish;
extern const std::string newsListJapanese;
extern const std::string appVersionList;
extern const std::string ownAppName;
extern const std::string portNameList;
extern const std::string modelVersionList;
} // namespace ServerConstants
