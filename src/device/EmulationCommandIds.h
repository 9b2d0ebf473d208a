// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

/** Ids of the commands that only the emulation change and the factory reset run. */
namespace EmulationCommandId
{
constexpr uint64_t disableAudio = 0x56;
constexpr uint64_t emulationModelSend = 0x583;
constexpr uint64_t emulationModelSubReady = 0x584;
constexpr uint64_t allInitialize = 0x5A;
constexpr uint64_t allInitDone = 0xF00029;
constexpr uint64_t fxEditPatchDump = 0x6413;
} // namespace EmulationCommandId
