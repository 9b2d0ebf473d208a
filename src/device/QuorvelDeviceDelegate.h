// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/EffectUpdateInfo.h"

#include <vector>

struct PatchRecord;
struct PatchBatchResult;

/** What the device tells the rest of the program.

    The device stores what changed first and notifies afterwards, so a receiver reads
    the new values from the device itself; the notifications carry little or no data.
    They arrive on the device's threads (the MIDI input thread, the command worker,
    detached worker threads, sometimes the message thread), and on the asynchronous
    path one detached thread per receiver, in no fixed order. A receiver that touches
    components hands the work to the message thread itself. Every notification has an
    empty default body, so a receiver overrides only what it needs.

    Receivers of a synchronous notification must not add or remove device listeners
    and must not wait for a thread that itself sends a synchronous notification. */
class QuorvelDeviceDelegate
{
public:
    /** The `what` codes of deviceDataChanged. */
    enum DataChange : int
    {
        slotParameterChanged = 1,       ///< a parameter of an editing-patch slot changed on the pedal
        patchLevelChanged = 2,          ///< the editing patch's level (patch-common value 7) changed
        tempoChanged = 4,               ///< global setting 2 (tempo) changed, on the pedal or here
        globalSetting15Changed = 5,     ///< global setting 15 changed on the pedal
        globalSetting10To80Changed = 6, ///< global setting 10, 11 or 80 changed on the pedal
        selectedPatchReloaded = 7,      ///< the pedal selected another patch and the edit buffer was re-read
        patchNameCharChanged = 8,       ///< a character of the editing patch's name changed on the pedal
        patchDataReplaced = 9,          ///< a dump or delete replaced a patch's data while the editor is open
        patchCommonParam1Changed = 10,  ///< parameter 1 of the patch-common unit changed on the pedal
        allDisplayParamsRefreshed = 11, ///< every slot's display parameters were refreshed
        songListNamesSet = 12,          ///< the song-list names were set
        globalSettings90To92Changed = 13, ///< global setting 90, 91 or 92 changed on the pedal
        globalSettings93To97Changed = 14, ///< global setting 93 to 97 changed on the pedal
        patchPreselected = 15,            ///< the pedal announced a preselected patch
        slotSwitched = 16                 ///< an editing-patch slot was switched on or off on the pedal
    };

    /** The `mode` values of deviceModeChanged. */
    enum ModeChange : int
    {
        tunerData = 0,      ///< tuner data or a tuner-related global setting arrived
        tunerEntered = 2,   ///< the pedal entered its tuner
        tunerLeft = 3,      ///< the pedal left its tuner
        tapModeEntered = 4, ///< the pedal entered tap mode
        tapModeLeft = 5     ///< the pedal left tap mode
    };

    /** The `stage` values of firmwareUpdateProgress. */
    enum FirmwareStage : int
    {
        firmwareStarting = 0, ///< progress 0.0
        firmwareWriting = 1,  ///< progress = bytes written / total bytes
        firmwareDone = 2,     ///< the pedal reported the update done, progress 1.0
        firmwareFailed = 3    ///< progress 0.0
    };

    /** The `state` values of hardwareUiLockChanged. */
    enum UiLock : int
    {
        uiLocked = 1,
        uiUnlocked = 2
    };

    virtual ~QuorvelDeviceDelegate() = default;

    /** The device state changed; read it with getState. */
    virtual void deviceStateChanged() {}
    /** The pedal's identity or versions were stored. */
    virtual void deviceVersionReceived() {}
    /** The list of installed effects or their usage changed. */
    virtual void effectsChanged() {}
    /** Modules on the pedal were replaced by newer versions; each receiver gets its own copy. */
    virtual void effectsUpdated(std::vector<EffectUpdateInfo> updated) { (void)updated; }
    /** The editing patch changed. */
    virtual void editingPatchChanged() {}
    /** The impulse-response slot list was stored. */
    virtual void impulseResponsesChanged() {}
    /** The display parameters of one unit of the editing patch were refreshed. Carries
        the editing patch's number; a receiver looks the record up under QV::patchLock,
        since the list may have been rebuilt by the time it runs. */
    virtual void displayParamsChanged(int editingPatchNumber) { (void)editingPatchNumber; }
    /** The editing patch was reverted to this snapshot. */
    virtual void editingPatchReverted(PatchRecord& snapshot) { (void)snapshot; }
    /** Something in the device's data changed; `what` is one of DataChange. */
    virtual void deviceDataChanged(int what) { (void)what; }
    /** The patch list changed. */
    virtual void patchListChanged() {}
    /** A batch of patch writes (a restore, a pool write, a move) ended, confirmed or not. */
    virtual void patchBatchFinished(const PatchBatchResult& result) { (void)result; }
    /** A tuner or tap-mode change; `mode` is one of ModeChange. */
    virtual void deviceModeChanged(int mode) { (void)mode; }
    /** Sent with false when the pedal's file system had no room for a module. */
    virtual void effectStorageChecked(bool hasSpace) { (void)hasSpace; }
    /** The editor is about to leave the editing patch. */
    virtual void aboutToLeaveEditingPatch() {}
    /** The pedal's own user interface was locked or unlocked; `state` is one of UiLock. */
    virtual void hardwareUiLockChanged(int state) { (void)state; }
    /** The rhythm and looper information was stored. */
    virtual void rhythmLooperInfoReceived() {}
    /** Firmware-update progress; `stage` is one of FirmwareStage. */
    virtual void firmwareUpdateProgress(int stage, float progress)
    {
        (void)stage;
        (void)progress;
    }
};
