// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

/** Ids of the device commands that the device object runs or handles itself. */
namespace QVCommandId
{
constexpr uint64_t respondence = 0x0;
constexpr uint64_t identity = 0x6;
/** The identity request as the queue's fence; its reply is not read. */
constexpr uint64_t identityFence = 0x6F;
constexpr uint64_t enterSyncMode = 0x50;
constexpr uint64_t exitSyncMode = 0x51;
constexpr uint64_t enterAsyncMode = 0x52;
constexpr uint64_t exitAsyncMode = 0x53;
// Connect asks for this before it reads the effect list, because readEffectList tests replacement
// modules against kdlCompatibility.
constexpr uint64_t supportKdl = 0x55;
constexpr uint64_t enableAudio = 0x57;
constexpr uint64_t supportPatch = 0x48;
constexpr uint64_t patchInfo = 0x44;
// Connect waits for this reply before readAllPatches.
constexpr uint64_t patchLoad = 0x46;
constexpr uint64_t patchGetSelected = 0x33;
constexpr uint64_t emulationModel = 0x58;
constexpr uint64_t emulationModelSubCheck = 0x585;
constexpr uint64_t resetMachine = 0x59;
constexpr uint64_t enableUi = 0x640F;
constexpr uint64_t disableUi = 0x640E;
constexpr uint64_t ffsInfoRead = 0x6011;
constexpr uint64_t ffsGetDescriptor = 0x6002;
// A good reply leaves the name in scratch.text and the size in scratch.number. A refusal can leave
// a negative status there instead, so fetchEffectListFile zeroes the number first and a time-out
// cannot be taken for an old status.
constexpr uint64_t ffsFind = 0x6025;
// The request carries the size from a preceding find, then a byte 2 and the name padded with zeros
// to 13 bytes.
constexpr uint64_t ffsRead = 0x6022;
constexpr uint64_t ffsSpace = 0x6029;
constexpr uint64_t ffsUnlink = 0x6024;
constexpr uint64_t ffsWrite = 0x6023;
constexpr uint64_t ffsFlush = 0x6009;
constexpr uint64_t rewriteEffects = 0x6004;
constexpr uint64_t fxProductInfo = 0x6411;
// paramInfoRead is set only after this reply has arrived; connect allows it 15000 ms.
constexpr uint64_t fxParamInfo = 0x6404;
constexpr uint64_t fxGlobalData = 0x640A;
constexpr uint64_t fxDisplayParam = 0x6402;
constexpr uint64_t enterTunerListener = 0x640BA;
constexpr uint64_t leaveTunerListener = 0x640CA;
constexpr uint64_t tunerDataLsb = 0x6200;
constexpr uint64_t tunerDataMsb = 0x6300;
constexpr uint64_t versionRequest = 0xF00006;
constexpr uint64_t songlistNameRequest = 0xF00018;
constexpr uint64_t irInfoRequest = 0xF0001A;
constexpr uint64_t advancedIrInfoRequest = 0xF00042;
constexpr uint64_t appScreenChange = 0xF00022;
} // namespace QVCommandId
