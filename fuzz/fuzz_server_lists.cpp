// SPDX-License-Identifier: GPL-3.0-or-later
// The server's small JSON lists (application versions, firmware versions, port names)
// arrive from the network; every reader must take any bytes without harm.
#include "online/ServerListReading.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto text = juce::String::fromUTF8(reinterpret_cast<const char*>(data), (int)size);
    std::vector<AppVersionRecord> apps;
    std::vector<FirmwareVersionRecord> models;
    std::vector<std::string> names;
    readAppVersionList(text, apps);
    readModelVersionList(text, models);
    readPortNameList(text, names);
    uint32_t id = 0;
    parseHexUnsigned32(text, id);
    return 0;
}
