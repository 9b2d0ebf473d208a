// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The names of the requests the fault sweep's chosen exchanges must be, read from the
// bytes the pedal received: a point that names its request fails the table when a request
// added before it shifts the operation, instead of moving the fault onto another request.

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace sweep
{
inline std::string requestName(const std::vector<uint8_t>& bytes)
{
    using Names = std::vector<std::pair<uint8_t, const char*>>;
    static const Names device = {{0x33, "selected"},    {0x44, "patchInfo"},  {0x45, "patchWrite"},
                                 {0x46, "patchRead"},   {0x48, "patchKinds"}, {0x50, "syncOn"},
                                 {0x51, "syncOff"},     {0x52, "asyncOn"},    {0x53, "asyncOff"},
                                 {0x55, "moduleKinds"}, {0x56, "mute"},       {0x57, "unmute"},
                                 {0x58, "emulation"},   {0x59, "restart"},    {0x5A, "factoryRestore"}};
    static const Names effects = {{0x02, "display"},   {0x04, "paramInfo"},   {0x0A, "settings"},
                                  {0x0E, "lockPanel"}, {0x0F, "unlockPanel"}, {0x11, "productInfo"},
                                  {0x18, "songNames"}, {0x1A, "irInfo"},      {0x42, "irInfoMore"}};
    static const Names files = {{0x02, "fsDescriptor"}, {0x05, "fsContinue"}, {0x09, "fsFlush"},
                                {0x11, "fsInfo"},       {0x20, "fsOpen"},     {0x21, "fsClose"},
                                {0x22, "fsRead"},       {0x23, "fsWrite"},    {0x24, "fsRemove"},
                                {0x25, "fsFind"},       {0x27, "fsFindEnd"},  {0x29, "fsSpace"}};
    const auto lookUp = [](const Names& names, uint8_t code) -> const char*
    {
        for (const auto& [number, name] : names)
            if (number == code)
                return name;
        return nullptr;
    };
    const char* name = nullptr;
    if (bytes.size() >= 5 && bytes[0] == 0xF0 && bytes[1] == 0x7E && bytes[3] == 0x06 && bytes[4] == 0x01)
        return "identity";
    if (bytes.size() >= 6 && bytes[0] == 0xF0 && bytes[1] == 0x7D && bytes[3] == 0x6E)
    {
        if (bytes[4] == 0x64)
            name = lookUp(effects, bytes[5]);
        else if (bytes[4] == 0x60)
            name = lookUp(files, bytes[5]);
        else
            name = lookUp(device, bytes[4]);
    }
    if (name != nullptr)
        return name;
    std::string hex;
    for (size_t i = 0; i < bytes.size() && i < 6; ++i)
    {
        char byte[4];
        std::snprintf(byte, sizeof byte, "%02X", bytes[i]);
        hex += (hex.empty() ? "" : " ") + std::string(byte);
    }
    return hex;
}
} // namespace sweep
