// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

/** Ids of the patch and edit commands that the patch editing code runs or handles. */
namespace PatchCommandId
{
// The values are distinct but not in numerical order (0x46 stands before 0x45), so check the whole
// list for a clash before adding one.
constexpr uint64_t patchInfo = 0x44;
constexpr uint64_t patchLoad = 0x46;
constexpr uint64_t patchWrite = 0x45;
// This is 0x45 with one more hex digit, as are 0x45A and 0x45C; compare whole values, not
// prefixes.
constexpr uint64_t patchWriteOnly = 0x45B;
constexpr uint64_t patchImportClipboard = 0x45A;
constexpr uint64_t patchSelect = 0x28;
constexpr uint64_t patchGetSelected = 0x33;
constexpr uint64_t patchSelectEditor = 0xB0C0;
constexpr uint64_t paramChange = 0x6403;
// Differs from paramChange by 0x20000. The five-digit ids below differ from their "2" partners by
// 0x200000, so no single offset turns every id into its partner.
constexpr uint64_t paramChange2 = 0x26403;
constexpr uint64_t paramChangeListen = 0x6403D;
constexpr uint64_t paramChange2Listen = 0x26403D;
constexpr uint64_t paramTypeChange = 0x6403C;
constexpr uint64_t paramTypeChange2 = 0x26403C;
constexpr uint64_t paramScroll = 0x6403A;
constexpr uint64_t paramScroll2 = 0x26403A;
constexpr uint64_t paramFsw = 0x6403E;
constexpr uint64_t paramFsw2 = 0x26403E;
constexpr uint64_t paramEdit = 0x6403B;
constexpr uint64_t paramEdit2 = 0x26403B;
constexpr uint64_t patchChangeListen = 0x6412;
constexpr uint64_t patchSelectionListen = 0xB0C0A;
constexpr uint64_t patchSave = 0x640D;
constexpr uint64_t patchDump = 0x45C;
constexpr uint64_t patchDelete = 0xF0001F;
constexpr uint64_t disableAudio = 0x56;
constexpr uint64_t enableAudio = 0x57;
constexpr uint64_t fxEditPatchDump = 0x6413;
constexpr uint64_t fxParamInfo = 0x6404;
constexpr uint64_t enterTuner = 0x640B;
constexpr uint64_t leaveTuner = 0x640C;
constexpr uint64_t enterAsyncMode = 0x52;
constexpr uint64_t exitAsyncMode = 0x53;
} // namespace PatchCommandId
