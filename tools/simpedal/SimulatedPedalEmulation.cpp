// SPDX-License-Identifier: GPL-3.0-or-later
// The emulator pedal taking on another model, and the factory reset.
#include "simpedal/SimulatedPedal.h"

#include "devicelink/DebugLog.h"

#include <cstdlib>
#include <sstream>

namespace quorvel::simpedal
{
namespace
{
/** Reads "QVID <8 hex digits> <name>" from the first line of an identity file. */
bool readIdentity(const std::vector<uint8_t>& file, uint32_t& modelId)
{
    std::istringstream in(std::string(file.begin(), file.end()));
    std::string tag, id, name;
    // The name is read only to require that it is there: a file holding just "QVID" and an id is
    // refused. The id has to be exactly eight characters long.
    if (!(in >> tag >> id >> name) || tag != "QVID" || id.size() != 8)
        return false;
    char* end = nullptr;
    const unsigned long value = std::strtoul(id.c_str(), &end, 16);
    // strtoul stops at the first character that is not a hex digit, so "0100G310" ends early and
    // is refused instead of being taken as 0x0100.
    if (end != id.c_str() + id.size())
        return false;
    modelId = static_cast<uint32_t>(value);
    return true;
}

// Bits 8 to 13 of the id choose the bit: 0x01000310 gives index 3 and mask 0x8. The 0x3F keeps the
// shift below 64.
uint64_t modelBit(uint32_t modelId)
{
    return uint64_t{1} << ((modelId >> 8) & 0x3F);
}
} // namespace

void SimulatedPedal::applyEmulationIdentity(Replies& replies)
{
    const auto file = files.find("MODEL.KSP");
    uint32_t modelId = 0;
    if (!config.isEmulator() || file == files.end() || !readIdentity(file->second, modelId))
    {
        debugLog("Simulated pedal: no usable identity file, the model stays");
        return;
    }
    // The layout is tried on a copy, so a model that cannot be emulated leaves config as it was.
    Config next = config;
    if (!applyModelLayout(next, modelId))
    {
        debugLog("Simulated pedal: cannot emulate model %08X", static_cast<unsigned>(modelId));
        return;
    }

    const uint64_t oldBit = modelBit(config.emulatedModelId);
    // The old bit is cleared before the others are set, so it survives when the old model is also
    // the pedal's own or the new one. The versions below follow the same order.
    for (uint64_t* mask : {&config.patchModelMask, &config.kdlModelMask})
        *mask = (*mask & ~oldBit) | modelBit(config.modelId) | modelBit(modelId);
    config.kdlModelVersions[(config.emulatedModelId >> 8) & 0x3F] = 0;
    config.kdlModelVersions[(modelId >> 8) & 0x3F] = 0x80;
    config.kdlModelVersions[(config.modelId >> 8) & 0x3F] = 0x80;
    config.emulatedModelId = modelId;
    config.patchCount = next.patchCount;
    config.patchDataSize = next.patchDataSize;
    config.patchesPerGroup = next.patchesPerGroup;
    config.patchesPerBank = next.patchesPerBank;
    config.instrumentKind = next.instrumentKind;

    // The new model starts with its own factory patches until the host writes others.
    buildDefaultPatches();
    buildDefaultSettings();
    replies.push_back(generalStatus(0));
}

void SimulatedPedal::restoreFactoryState(Replies& replies)
{
    buildDefaultPatches();
    buildDefaultSettings();
    audioEnabled = true;
    uiLocked = false;
    replies.push_back(generalStatus(0));
}
} // namespace quorvel::simpedal
