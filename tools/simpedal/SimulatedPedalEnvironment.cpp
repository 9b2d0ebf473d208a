// SPDX-License-Identifier: GPL-3.0-or-later
#include "simpedal/SimulatedPedalEnvironment.h"

#include "devicelink/DebugLog.h"
#include "simpedal/PedalPatchBuilder.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace quorvel::simpedal
{
namespace
{
/** The lowest bit of the effect-generation mask whose pedals have the IR page (bit 2). */
constexpr uint32_t firstIrPageGeneration = 4;
/** The slots of a pedal with the IR page when the environment does not say. */
constexpr int defaultFactoryIrs = 10;
constexpr int defaultUserIrs = 20;

/** The parameter tables and names of the factory modules, so that the editor's knobs of
    the program's simulated pedal have ranges (four parameters each, eight for the
    double-width compressor). */
std::vector<SimulatedPedal::EffectModuleInfo> factoryModuleParameters()
{
    struct Row
    {
        const char* file;
        uint32_t id;
        std::vector<std::string> names;
    };
    const Row rows[] = {
        {"COMP.KD2", 0x01000010, {"LEVEL", "ATTACK", "TONE", "RATIO", "MIX", "GAIN", "KNEE", "BLEND"}},
        {"DRIVE.KD2", 0x02000020, {"GAIN", "TONE", "LEVEL", "BASS"}},
        {"HALL.KD2", 0x0B000030, {"DECAY", "MIX", "TONE", "PRE"}},
        {"CHORUS.KD2", 0x05000040, {"RATE", "DEPTH", "MIX", "TONE"}},
        {"PHASER.KD2", 0x07000050, {"RATE", "DEPTH", "RESO", "MIX"}},
        {"DELAY.KD2", 0x08000060, {"TIME", "FDBK", "MIX", "TONE"}},
        {"FLANGER.KD2", 0x09000070, {"RATE", "DEPTH", "RESO", "MIX"}},
    };
    std::vector<SimulatedPedal::EffectModuleInfo> modules;
    for (const auto& row : rows)
    {
        SimulatedPedal::EffectModuleInfo info;
        info.fileName = row.file;
        info.effectId = row.id;
        info.paramNames = row.names;
        for (size_t i = 0; i < row.names.size(); ++i)
            info.params.push_back({100, 0, 0, 0});
        modules.push_back(info);
    }
    return modules;
}

/** Marks the last effect of patch `number` as one the pedal does not have (its unit in
    the third mask of units not processed) and selects that patch: the editor then shows
    a double-width effect, ordinary ones and a missing one together (screenshots). */
void prepareShowcasePatch(SimulatedPedal& pedal, int number)
{
    PedalPatchContents contents;
    if (!pedal.getSlotContents(number, contents))
        return;
    for (size_t p = contents.positions.size(); p-- > 0;)
        if (contents.positions[p].effectId > 1)
        {
            contents.patchParams[2] |= 1u << p;
            break;
        }
    pedal.setPatchSlot(number, buildPedalPatchData(contents));
    pedal.setSelectedPatch(number);
}
} // namespace

std::optional<SimulatedPedal::Model> simulatedPedalModelFromEnvironment()
{
    const char* value = std::getenv("QUORVEL_SIMULATED_PEDAL");
    if (value == nullptr || *value == '\0')
        return std::nullopt;
    std::string name(value);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (name == "bass")
        return SimulatedPedal::Model::bass;
    if (name == "emulator" || name == "hvb-8" || name == "hvb8")
        return SimulatedPedal::Model::emulator;
    if (name == "older" || name == "old")
        return SimulatedPedal::Model::older;
    return SimulatedPedal::Model::guitar;
}

std::shared_ptr<SimulatedPedal> startSimulatedPedalFromEnvironment(const std::string& portName)
{
    static std::mutex startLock;
    static std::shared_ptr<SimulatedPedal> pedal;
    std::lock_guard<std::mutex> lock(startLock);
    if (pedal)
        return pedal;
    const auto model = simulatedPedalModelFromEnvironment();
    if (!model)
        return nullptr;
    auto config = SimulatedPedal::presetConfig(*model);
    // What a firmware update installs, so that the pedal restarts on a version the
    // server's list no longer asks to update.
    if (const char* updated = std::getenv("QUORVEL_SIMULATED_PEDAL_UPDATED_FIRMWARE"))
        config.updatedFirmwareVersion = updated;
    // Slower file writes, for watching a firmware update while it runs (screenshots).
    if (const char* pace = std::getenv("QUORVEL_SIMULATED_PEDAL_WRITE_PACE_MS"))
        config.fileWriteReplyDelayMs = std::clamp(std::atoi(pace), 0, 5000);
    // A pedal of a generation with the IR page has factory and user impulse-response
    // slots, listed as IR effects, as a real one has; "factory,user" gives their number
    // (and gives slots to any pedal).
    const char* irSlots = std::getenv("QUORVEL_SIMULATED_PEDAL_IR_SLOTS");
    const bool withImpulseResponses = config.kdlGenerationMask >= firstIrPageGeneration || irSlots != nullptr;
    int factoryIrs = defaultFactoryIrs, userIrs = defaultUserIrs;
    if (irSlots != nullptr && std::sscanf(irSlots, "%d,%d", &factoryIrs, &userIrs) != 2)
        factoryIrs = defaultFactoryIrs, userIrs = defaultUserIrs;
    if (withImpulseResponses)
    {
        config.factoryIrCount = std::clamp(factoryIrs, 0, 200);
        config.irSlotCount = config.factoryIrCount + std::clamp(userIrs, 0, 200);
    }
    auto candidate = std::make_shared<SimulatedPedal>(config);
    candidate->installFactoryEffects();
    // A pedal that answers but refuses to enter sync mode, so that every connect fails
    // part-way (screenshots of the failed connect).
    if (const char* refuse = std::getenv("QUORVEL_SIMULATED_PEDAL_REFUSE");
        refuse != nullptr && std::string(refuse) == "sync")
        candidate->addFault(
            {SimulatedPedal::deviceRequest(0x50), SimulatedPedal::FaultKind::errorStatus, 13, -1});
    if (withImpulseResponses)
    {
        candidate->installImpulseResponseEffects();
        std::vector<std::string> names;
        for (int i = 0; i < config.irSlotCount; ++i)
            names.push_back(i < config.factoryIrCount ? "FCT" + std::to_string(i + 1)
                            : i % 3 == 0              ? std::string()
                                                      : "Room" + std::to_string(i + 1));
        candidate->setImpulseResponseNames(names);
    }
    candidate->setEffectModules(factoryModuleParameters());
    if (const char* showcase = std::getenv("QUORVEL_SIMULATED_PEDAL_SHOWCASE_PATCH"))
        prepareShowcasePatch(*candidate, std::atoi(showcase));
    if (!candidate->attachToLoopback(portName, portName))
    {
        debugLog("Simulated pedal: could not create the ports %s", portName.c_str());
        return nullptr;
    }
    debugLog("Simulated pedal %s started on %s", candidate->getConfig().modelName.c_str(), portName.c_str());
    pedal = candidate;
    return pedal;
}
} // namespace quorvel::simpedal
