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

void QV::startAllInitialize()
{
    runInBackground([this] { runAllInitialize(); });
}

void QV::runAllInitialize()
{
    bool muted = false;
    // Once the pedal said it restored its defaults, a later failure is one of reading
    // them back: the restore itself is not undone by it.
    bool restored = false;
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
            connect(
                [this](bool ok)
                {
                    if (!stopped.load())
                        setState(ok ? DeviceState::Connected : DeviceState::Error);
                });
            return;
        }

        executeAndWait(makeRequest(QVCommandId::patchInfo));
        readAllPatches();
        executeAndWait(makeRequest(QVCommandId::fxGlobalData));
        executeAndWait(makeRequest(QVCommandId::patchGetSelected));
        requestImpulseResponseSlots();
        requestSongListNames();
        executeAndWait(makeRequest(EmulationCommandId::fxEditPatchDump));
        executeAndWait(makeRequest(QVCommandId::enableAudio));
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
    }
    catch (const std::exception& e)
    {
        debugLog("All Initialize failed: %s", e.what());
        if (restored)
            reportError(std::string("The pedal restored its defaults, but reading them back failed (") +
                        e.what() + "). They show once it is connected again.");
        unmute();
        setState(DeviceState::Error);
    }
}
