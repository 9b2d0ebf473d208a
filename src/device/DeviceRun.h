// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/ConnectFailure.h"
#include "device/DeviceState.h"
#include "device/EffectUpdateInfo.h"
#include "device/EmulationFailure.h"
#include "device/FirmwareFailure.h"
#include "device/ResettableAtomic.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

class EffectRecord;

/** What one run of the device holds beyond a single connect: its start and stop, the
    port check's memory, and what a failed step left owed to the next connect. A new run
    replaces the whole value with a fresh one (QV::beginNewRun), so a field added here
    starts each run at its default without anyone listing it. The device reaches the
    fields through members of their old names; each is documented there. */
struct DeviceRun
{
    static constexpr int globalSettingCount = 100;

    // The port check and the link (KestDevice).
    ResettableAtomic<int> state{DeviceState::NoDevice};
    ResettableAtomic<bool> stopped;
    ResettableAtomic<bool> disconnectRequested;
    ResettableAtomic<bool> portsPresent;
    ResettableAtomic<bool> portsSeenGone;

    // The device's start, and the settings kept across connects.
    bool started = false;
    std::array<ResettableAtomic<int32_t>, globalSettingCount> globalSettings{};
    ResettableAtomic<bool> autoSaveHeld;

    // Firmware updates (under QV's firmwareProgressLock).
    int lastFirmwareStage = -1;
    float lastFirmwareProgress = 0.0f;
    std::string firmwareUpdateError;
    FirmwareFailure firmwareFailure = FirmwareFailure::none;
    bool firmwareHandedOver = false;
    bool firmwareFileSent = false;
    bool firmwareRemovalOwed = false;
    std::string firmwareFileLeft;
    uint32_t firmwareFileLeftModel = 0;
    std::set<std::pair<uint32_t, std::string>> failedFirmwareUpdates;
    std::set<std::pair<uint32_t, std::string>> writtenFirmwareUpdates;

    // Emulation changes and connects (under QV's emulationFailureLock).
    EmulationFailure emulationFailure;
    ConnectFailure connectFailure;

    // The effect list and modules a cut write left owed (unfinishedEffectFiles under QV's
    // unfinishedEffectFilesLock).
    bool effectListUnwritten = false;
    juce::MemoryBlock unwrittenEffectList;
    uint32_t unwrittenEffectListModel = 0;
    std::set<std::string> unfinishedEffectFiles;
    std::vector<EffectRecord*> effectsCutBeforeListed;
    std::vector<std::pair<uint32_t, EffectUpdateInfo>> updatesAwaitingList;
};
