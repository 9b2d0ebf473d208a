// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The rows of the fault sweep: each pedal operation, how many exchanges it has and which
// are swept, with the pedal content the operations work on and the rows' readable names.

#include "FaultSweepFixture.h"

#include "simpedal/PedalPatchBuilder.h"

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace sweep
{
enum class Operation
{
    deviceSetting,
    patchBatchEditorClosed,
    patchBatchEditorOpen,
    restoreDefaults,
    impulseResponseImport,
    firmwareUpdate,
    emulationThereAndBack,
    effectInstallAndDelete,
    moduleUpdateAtConnect,
};

struct OperationInfo
{
    Operation operation;
    const char* name;
    /** Requests the pedal receives in a run without faults. */
    int exchanges;
    /** A delay past the program's longest limit for an answer of this operation. */
    int lateMs;
    /** The exchanges swept, when not every one: the ones that matter of a long run. */
    std::vector<int> points = {};
};

constexpr int readBackTimeoutMs = 15000; // the settings dialog's read-back
constexpr int settingNumber = 13;        // the tuner type
constexpr int settingValue = 1;
constexpr int firstBatchSlot = 10;
constexpr int batchSize = 3;
constexpr int editedSlot = 11; // the patch the editor is on, inside the batch
constexpr int irSlot = 4;
// A guitar pedal under a model id of its own for the update: the effect-module list keeps
// the first entry of a model for the life of the process.
constexpr uint32_t firmwarePedalId = 0x6E001F00;
inline const char* const firmwareModel = "QV-G11";
constexpr uint32_t g9Id = 0x6E000C00;
constexpr uint32_t b11Id = 0x6E001900;
constexpr int userSlot = 3; // the emulated model's patch the user made
// How long one emulation change may take by the program's own limits: its longest single
// wait (the effect list's read after the switch, a minute) and a minute for the rest.
constexpr int emulationChangeLimitMs = 120000;
constexpr uint32_t guitarId = 0x6E001A00;
constexpr uint32_t compId = 0x01000010, driveId = 0x02000020, hallId = 0x0B000030;
inline const std::string effectListName = "FLST_SEQ.KT2";
constexpr size_t listRowSize = 26;
// The served modules carry this mark, apart from any other test's of the same process.
inline const char* const moduleTag = "S";

inline std::string moduleFile(const char* base)
{
    return std::string(base) + moduleTag + ".KD2";
}

/** The pedal's effect-list row of a module: its version text and whether it is active;
    an empty version when the list has no row for it. */
inline std::pair<std::string, bool> listRow(const std::vector<uint8_t>& list, const std::string& name)
{
    for (size_t at = 0; at + listRowSize <= list.size(); at += listRowSize)
        if (std::memcmp(list.data() + at, name.c_str(), name.size() + 1) == 0)
            return {std::string(reinterpret_cast<const char*>(list.data() + at + 13),
                                strnlen(reinterpret_cast<const char*>(list.data() + at + 13), 4)),
                    list[at + 18] != 0};
    return {"", false};
}
constexpr size_t firmwareBlocks = 20;
constexpr size_t firmwareBlockBytes = 760;
inline const char* const irName = "Hall";

// The points of a long operation: each step of its own, and the first, a middle and the
// last of a run of like requests (patch reads or writes, file blocks).
inline const OperationInfo operations[] = {
    {Operation::deviceSetting, "DeviceSetting", 2, readBackTimeoutMs + 1000},
    {Operation::patchBatchEditorClosed, "PatchBatchEditorClosed", 8, 10500},
    {Operation::patchBatchEditorOpen, "PatchBatchEditorOpen", 15, 10500},
    // The pedal's own steps, the first, a middle and the last patch read, and what follows.
    {Operation::restoreDefaults,
     "RestoreDefaults",
     119,
     10500,
     {1, 2, 3, 4, 5, 55, 104, 105, 106, 107, 108, 109, 110, 111, 112, 116, 118, 119}},
    {Operation::impulseResponseImport, "ImpulseResponseImport", 39, 10500},
    // The update at connect: the mute, the removal of an old file, the open, the first, a
    // middle and the last block, the close, and the connect after the restart.
    {Operation::firmwareUpdate, "FirmwareUpdate", 178, 2500, {3, 4, 5, 7, 25, 45, 46, 47, 48}},
    // Each step of the way there, the first, a middle and the last patch write, the
    // reconnect; then the way back likewise.
    {Operation::emulationThereAndBack,
     "EmulationThereAndBack",
     168,
     10500,
     {1,  2,  3,  4,  6,  8,  9,  10, 11,  12,  13,  42,  72,  73,  77,  78,  79, 80,
      85, 88, 89, 90, 91, 95, 97, 98, 102, 126, 151, 152, 156, 158, 164, 167, 168}},
    {Operation::effectInstallAndDelete, "EffectInstallAndDelete", 32, 10500},
    // The connect's module update: the room check, the reads of the pedal's list, the
    // module's icon and file, the list write, the flush.
    {Operation::moduleUpdateAtConnect, "ModuleUpdateAtConnect", 158, 10500, {123, 124, 125, 126, 127, 128,
                                                                             129, 130, 131, 132, 133, 134,
                                                                             135, 136, 137, 138, 139, 140,
                                                                             141, 142, 143, 144, 145, 146,
                                                                             147, 148, 149}},
};

inline const OperationInfo& infoOf(Operation operation)
{
    for (const auto& info : operations)
        if (info.operation == operation)
            return info;
    return operations[0];
}

struct SweepRow
{
    Operation operation;
    Fault fault;
    int exchange; ///< from 1; 0 with no fault
};

inline std::string rowName(const SweepRow& row);

inline void PrintTo(const SweepRow& row, std::ostream* out)
{
    *out << rowName(row);
}

inline std::string rowName(const SweepRow& row)
{
    std::string name = std::string(infoOf(row.operation).name) + "_" + sweep::faultName(row.fault);
    if (row.fault != Fault::none)
        name += "_at" + std::to_string(row.exchange);
    return name;
}

/** The exchanges each fault is put at: every one of an operation of up to 40 exchanges, the
    chosen points of a longer one. */
inline std::vector<int> sweptExchanges(const OperationInfo& info)
{
    if (!info.points.empty())
        return info.points;
    std::vector<int> ks;
    for (int k = 1; k <= info.exchanges; ++k)
        ks.push_back(k);
    return ks;
}

inline std::vector<SweepRow> allRows()
{
    std::vector<SweepRow> rows;
    for (const auto& info : operations)
    {
        rows.push_back({info.operation, Fault::none, 0});
        for (Fault fault : {Fault::answerLost, Fault::answerLate, Fault::refused, Fault::unplugged})
            for (int k : sweptExchanges(info))
                rows.push_back({info.operation, fault, k});
    }
    return rows;
}

inline std::string patchName(const std::vector<uint8_t>& data)
{
    quorvel::simpedal::PedalPatchContents contents;
    return quorvel::simpedal::parsePedalPatchData(data, contents) ? contents.name
                                                                  : std::string("<not a patch>");
}
} // namespace sweep
