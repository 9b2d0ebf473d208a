// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The rows of the fault sweep: each pedal operation, how many exchanges it has and which
// are swept, with the pedal content the operations work on and the rows' readable names.

#include "FaultSweepFixture.h"

#include "device/QV.h"
#include "devicelink/Timing.h"
#include "simpedal/PedalPatchBuilder.h"

#include <algorithm>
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

/** An exchange the sweep puts its faults at, with the request it must be. */
struct Point
{
    int exchange;
    const char* request; ///< as requestName() names it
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
    std::vector<Point> points = {};
};

// A replug of well under the port check's period (2 s) and just over the slice in which a
// watched transfer looks at the ports (a quarter of a second).
constexpr int replugMs = 300;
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
constexpr int firmwareClose = 48; // the exchange that closes the firmware file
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
     118,
     10500,
     {{1, "lockPanel"},
      {2, "mute"},
      {3, "factoryRestore"},
      {4, "patchInfo"},
      {5, "patchRead"},
      {55, "patchRead"},
      {104, "patchRead"},
      {105, "settings"},
      {106, "selected"},
      {107, "irInfo"},
      {108, "songNames"},
      {109, "F0 7D 00 6E 64 13"},
      {110, "F0 7D 00 6E 00 00"},
      {111, "unmute"},
      {112, "unlockPanel"},
      {116, "F0 7D 00 6E 64 13"},
      {118, "F0 7D 00 6E 64 29"}}},
    {Operation::impulseResponseImport, "ImpulseResponseImport", 39, 10500},
    // The update at connect (after its look for a file an earlier update left): the mute, the removal of an
    // old file, the open, the first, a middle and the last block, the pedal's go-on after it, the close, and
    // the connect after the restart.
    {Operation::firmwareUpdate,
     "FirmwareUpdate",
     184,
     2500,
     {{4, "mute"},
      {5, "fsRemove"},
      {6, "fsOpen"},
      {8, "fsWrite"},
      {26, "fsWrite"},
      {46, "fsWrite"},
      {47, "fsContinue"},
      {48, "fsClose"},
      {49, "identity"},
      {50, "asyncOn"}}},
    // Each step of the way there, the first, a middle and the last patch write, the
    // reconnect; then the way back likewise.
    {Operation::emulationThereAndBack,
     "EmulationThereAndBack",
     168,
     10500,
     {{1, "emulation"},   {2, "mute"},         {3, "fsRemove"},     {4, "fsOpen"},       {6, "fsWrite"},
      {8, "fsClose"},     {9, "emulation"},    {10, "patchInfo"},   {11, "moduleKinds"}, {12, "patchKinds"},
      {13, "patchWrite"}, {42, "patchWrite"},  {72, "patchWrite"},  {73, "paramInfo"},   {77, "unmute"},
      {78, "restart"},    {79, "emulation"},   {80, "fsFind"},      {85, "fsRead"},      {88, "fsClose"},
      {89, "selected"},   {90, "emulation"},   {91, "mute"},        {95, "fsWrite"},     {97, "fsClose"},
      {98, "emulation"},  {102, "patchWrite"}, {126, "patchWrite"}, {151, "patchWrite"}, {152, "paramInfo"},
      {156, "unmute"},    {158, "emulation"},  {164, "fsRead"},     {167, "fsClose"},    {168, "selected"}}},
    {Operation::effectInstallAndDelete, "EffectInstallAndDelete", 32, 10500},
    // The connect's module update: its lookup of the pedal's list (the find, its end, the
    // open, the read, the close), the room check, the reads of the pedal's list, the
    // module's icon and file, the list write, the flush.
    {Operation::moduleUpdateAtConnect,
     "ModuleUpdateAtConnect",
     160,
     10500,
     {{115, "fsFind"},     {117, "fsFindEnd"},  {118, "fsOpen"},     {120, "fsRead"},     {123, "fsClose"},
      {124, "fsSpace"},    {125, "fsContinue"}, {126, "fsFind"},     {127, "fsFind"},     {128, "fsContinue"},
      {129, "fsFindEnd"},  {130, "fsRemove"},   {131, "fsOpen"},     {132, "fsContinue"}, {133, "fsWrite"},
      {134, "fsContinue"}, {135, "fsClose"},    {136, "fsRemove"},   {137, "fsOpen"},     {138, "fsContinue"},
      {139, "fsWrite"},    {140, "fsContinue"}, {141, "fsClose"},    {142, "fsRemove"},   {143, "fsOpen"},
      {144, "fsContinue"}, {145, "fsWrite"},    {146, "fsContinue"}, {147, "fsClose"},    {148, "fsFlush"},
      {149, "fsSpace"},    {150, "fsContinue"}}},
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
    /** A late answer's delay where a step has a limit of its own, with the row's name for it;
        0: the operation's lateMs. */
    int lateMs = 0;
    const char* lateName = "";
};

inline std::string rowName(const SweepRow& row);

inline void PrintTo(const SweepRow& row, std::ostream* out)
{
    *out << rowName(row);
}

inline std::string rowName(const SweepRow& row)
{
    std::string name = std::string(infoOf(row.operation).name) + "_" + sweep::faultName(row.fault);
    name += row.lateName;
    if (row.fault != Fault::none)
        name += "_at" + std::to_string(row.exchange);
    return name;
}

/** The exchanges each fault is put at: every one of an operation of up to 40 exchanges, the
    chosen points of a longer one. */
inline std::vector<int> sweptExchanges(const OperationInfo& info)
{
    std::vector<int> ks;
    for (const auto& point : info.points)
        ks.push_back(point.exchange);
    if (!ks.empty())
        return ks;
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
        for (Fault fault :
             {Fault::answerLost, Fault::answerLate, Fault::refused, Fault::unplugged, Fault::replugged})
            for (int k : sweptExchanges(info))
                rows.push_back({info.operation, fault, k});
    }
    // The close of the firmware file has the pedal's store time as its limit, not the blocks'
    // limit for progress. Answered between the two, the update is done and told so once;
    // answered past the store time, it is unconfirmed until the pedal's own "Updater Done",
    // which then tells it done.
    const int blockLimitMs = quorvel::scaledMs(QV::firmwareNoProgressMs);
    const int storeLimitMs = quorvel::scaledMs(QV::firmwareStoreMs);
    rows.push_back({Operation::firmwareUpdate, Fault::answerLate, firmwareClose,
                    (blockLimitMs + storeLimitMs) / 2, "WhileStoring"});
    rows.push_back({Operation::firmwareUpdate, Fault::answerLate, firmwareClose, storeLimitMs + blockLimitMs,
                    "PastStoring"});
    return rows;
}

/** Mismatches of the program's, left for a change of its own, with the reason: in such a
    row a mismatch that begins with `mismatch` is marked in the table and does not fail it;
    every other one does. */
struct KnownMismatch
{
    Operation operation;
    Fault fault;
    std::vector<int> exchanges; ///< empty: every one
    const char* lateName;
    const char* mismatch;
    const char* reason;
};

inline const char* const toldOtherwise = "the pedal was unplugged, told otherwise";
inline const char* const unseenReplug =
    "a replug between two port checks under a request nobody watches: the request times out "
    "with the ports back, and nothing tells the program that they went";

inline const char* const jobAcrossReconnect =
    "a delete running in the background goes on across the reconnect that a quick replug "
    "brings: it and the connect act on the pedal's effect list at once, and the list the "
    "pedal ends with can lack rows of modules it holds";

inline const char* const cutListWriteToldFailed =
    "a quick replug cuts the list write of an install whose module reached the pedal whole; the "
    "connect after it lists the module, while the install was already told as failed, not as "
    "unknown until the pedal is back";
inline const char* const updateAcrossReplug =
    "a quick replug during the connect's module update: the connect after it finishes the update, "
    "which the first connect's cut update leaves untold";

inline const char* const settingPastBothReadBacks =
    "a change answered only after both of the rule's read-backs gave up: told not known, and the "
    "cache goes back to the value the pedal last confirmed while the pedal holds the new one, "
    "until it next reports its settings";

inline const KnownMismatch knownMismatches[] = {
    {Operation::effectInstallAndDelete,
     Fault::replugged,
     {},
     "",
     "an installed module outside the operation lost",
     jobAcrossReconnect},
    {Operation::effectInstallAndDelete,
     Fault::replugged,
     {},
     "",
     "the installed module's file and list row",
     jobAcrossReconnect},
    {Operation::effectInstallAndDelete,
     Fault::replugged,
     {},
     "",
     "install told failed, the pedal holds and lists the module",
     cutListWriteToldFailed},
    {Operation::moduleUpdateAtConnect, Fault::replugged, {}, "", "replaced untold", updateAcrossReplug},
    {Operation::deviceSetting, Fault::replugged, {}, "", toldOtherwise, unseenReplug},
    {Operation::deviceSetting, Fault::answerLate, {1}, "", "the program shows", settingPastBothReadBacks},
    {Operation::impulseResponseImport, Fault::replugged, {}, "", toldOtherwise, unseenReplug},
    {Operation::firmwareUpdate, Fault::replugged, {4}, "", toldOtherwise, unseenReplug},
    {Operation::firmwareUpdate,
     Fault::answerLate,
     {firmwareClose},
     "PastStoring",
     "connected as",
     "the pedal restarts on its new firmware while the connect after the told failure runs, "
     "which does not look at the ports: the program stays connected as the old firmware"},
};

/** The known mismatch a row's mismatch is, or nullptr. */
inline const KnownMismatch* knownMismatch(const SweepRow& row, const std::string& mismatch)
{
    for (const auto& known : knownMismatches)
        if (known.operation == row.operation && known.fault == row.fault &&
            std::string(known.lateName) == row.lateName && mismatch.rfind(known.mismatch, 0) == 0 &&
            (known.exchanges.empty() || std::find(known.exchanges.begin(), known.exchanges.end(),
                                                  row.exchange) != known.exchanges.end()))
            return &known;
    return nullptr;
}

inline std::string patchName(const std::vector<uint8_t>& data)
{
    quorvel::simpedal::PedalPatchContents contents;
    return quorvel::simpedal::parsePedalPatchData(data, contents) ? contents.name
                                                                  : std::string("<not a patch>");
}
} // namespace sweep
