// SPDX-License-Identifier: GPL-3.0-or-later
// Returning the pedal to its factory state and bringing the program's picture of it up
// to date again.
#include "device/DeviceRequest.h"
#include "device/QV.h"
#include "devicelink/PedalRefusedError.h"

#include "device/EmulationBackup.h"
#include "device/EmulationCommandIds.h"
#include "device/QVCommandIds.h"
#include "devicelink/DebugLog.h"

#include <stdexcept>
#include <thread>

void QV::startAllInitialize(std::function<void(RestoreOutcome)> onResult)
{
    runInBackground(
        [this, onResult = std::move(onResult)]
        {
            const RestoreOutcome outcome = runAllInitialize();
            if (onResult)
                onResult(outcome);
        });
}

RestoreOutcome QV::runAllInitialize()
{
    RestoreOutcome outcome;
    bool muted = false;
    // What a failure means depends on how far it came: before the restore went out nothing
    // was restored; once it went, only the pedal's answer tells; once the pedal said it
    // restored its defaults, a later failure is one of reading them back.
    bool restoreSent = false;
    bool restored = false;
    bool soundOff = false;
    const auto unmute = [this, &muted]
    {
        if (muted)
            setEnabled(true);
        muted = false;
    };

    try
    {
        setState(DeviceState::RestoringDefaults);
        setEnabled(false);
        muted = true;

        const bool keepsConnection = isNewerGeneration();
        if (keepsConnection)
        {
            setHardwareUiDisabled(true);
            soundOff = true;
            executeAndWait(makeRequest(EmulationCommandId::disableAudio));
        }

        {
            std::lock_guard<std::mutex> guard(patchLock);
            patches.clear();
            clearInstalledEffects();
        }

        if (!keepsConnection)
            for (juce::File& file : listCacheFiles("_Emulation_Backup_"))
                file.deleteFile();

        resetRespondenceSignal();
        restoreSent = true;
        executeAndWait(makeRequest(EmulationCommandId::allInitialize));
        try
        {
            waitForRespondence("All Initialize");
        }
        catch (const PedalRefusedError&)
        {
            throw; // it said no: nothing was restored
        }
        catch (const std::exception&)
        {
            // Without its answer the pedal may have restored them or not.
            reportError("The pedal did not confirm that it restored its defaults; it may have restored them. "
                        "Its patches show what it holds once it is connected again.");
            throw;
        }
        restored = true;

        unmute();

        if (!keepsConnection)
        {
            // The pedal restarts; its defaults are read by the connect that follows.
            bool told = false;
            connect(
                [this, &told, &outcome](bool ok)
                {
                    told = true;
                    if (!ok)
                        outcome.kind = RestoreOutcome::Kind::notReadBack;
                    if (!stopped.load())
                        setState(ok ? DeviceState::Connected : DeviceState::Error);
                });
            if (!told)
                outcome.kind = RestoreOutcome::Kind::notReadBack;
            return outcome;
        }

        executeAndWait(makeRequest(QVCommandId::patchInfo));
        readAllPatches();
        executeAndWait(makeRequest(QVCommandId::fxGlobalData));
        executeAndWait(makeRequest(QVCommandId::patchGetSelected));
        requestImpulseResponseSlots();
        requestSongListNames();
        executeAndWait(makeRequest(EmulationCommandId::fxEditPatchDump));
        executeAndWait(makeRequest(QVCommandId::enableAudio));
        soundOff = false;
        setHardwareUiDisabled(false);
        requestDisplayParams(255, false, 0);

        int number = -1;
        {
            std::lock_guard<std::mutex> guard(patchLock);
            if (editingPatchIndex >= 0 && static_cast<size_t>(editingPatchIndex) < patches.size())
                number = patches[static_cast<size_t>(editingPatchIndex)].number;
            else if (!patches.empty())
                number = patches.front().number;
        }
        if (number >= 0)
            selectEditingPatch(number, false, false);

        executeAndCheck(makeRequest(EmulationCommandId::allInitDone));

        // The pedal stays connected on this path; leaving the restoring state lets the
        // port check notice an unplugged pedal again.
        setState(DeviceState::Connected);
        return outcome;
    }
    catch (const std::exception& e)
    {
        debugLog("All Initialize failed: %s", e.what());
        const PedalOutcome failure = outcomeOf(e);
        if (restored)
        {
            outcome.kind = RestoreOutcome::Kind::notReadBack;
            reportError(std::string("The pedal restored its defaults, but reading them back failed (") +
                        e.what() + "). They show once it is connected again.");
        }
        else if (restoreSent && failure.kind != PedalOutcome::Kind::refused)
        {
            outcome.kind = RestoreOutcome::Kind::unconfirmed;
        }
        else
        {
            outcome.kind = RestoreOutcome::Kind::notRestored;
            outcome.pedalStatus = failure.pedalStatus;
        }
        // The pedal plays again: a restore that stopped must not leave it silent.
        if (soundOff && failure.kind != PedalOutcome::Kind::pedalGone)
        {
            try
            {
                executeAndWait(makeRequest(QVCommandId::enableAudio));
                soundOff = false;
                setHardwareUiDisabled(false);
            }
            catch (const std::exception& again)
            {
                debugLog("Audio still off after the failed restore: %s", again.what());
            }
        }
        outcome.soundLeftOff = soundOff && failure.kind != PedalOutcome::Kind::pedalGone;
        unmute();
        setState(DeviceState::Error);
        return outcome;
    }
}
