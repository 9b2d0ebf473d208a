// SPDX-License-Identifier: GPL-3.0-or-later
// The connect sequence and the disconnect of the pedal.
#include "device/DeviceRequest.h"
#include "device/QV.h"

#include "device/EffectRegistry.h"
#include "device/QVCommandIds.h"
#include "devicelink/BasicRespondence.h"
#include "devicelink/DebugLog.h"
#include "devicelink/Timing.h"
#include "online/ListCache.h"
#include "online/LocalFolders.h"
#include "online/ServerConnection.h"
#include "online/VersionNumber.h"

#include <chrono>
#include <stdexcept>
#include <thread>

namespace
{
/** Longest wait for the effect modules to load before the connect goes on without them. */
constexpr int effectModuleWaitMs = 120000;
constexpr int effectModulePollMs = 50;

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(quorvel::scaledMs(ms)));
}
} // namespace

void QV::resetPedalState()
{
    {
        std::lock_guard<std::mutex> guard(patchLock);
        patches.clear();
        effects.clear();
        editingPatchIndex = -1;
        editingPatchSnapshot = PatchRecord();
    }
    {
        std::lock_guard<std::mutex> guard(confirmedSettingsLock);
        confirmedSettings.clear();
    }
    preselectedPatch = -1;
    previewPatchNumber = -1;
    lastSelectedPatch = -1;
    forceReselect = false;
    editMode = false;
    paramInfoRead = false;
    deviceVersion.set({});
    fsTotalBytes = fsFreeBytes = 0;
    processingCapacity = instrumentKind = footswitchWindowSize = 0;
    patchCount = patchDataSize = 0;
    setPatchNumbering(PatchNumbering());
    kdlCompatibility = EffectCompatibility();
    patchCompatibility = EffectCompatibility();
    tunerNote = 0;
    tunerMeter = 0;
    colorTunerDisplay = false;
    effectListComplete = false;
    effectListFile.reset();
    {
        // The records outlive the pedal in the registry, which the server's lists share:
        // what the previous pedal had installed, marked or could not run says nothing of this one.
        std::lock_guard<std::mutex> guard(EffectRegistry::getMutex());
        for (EffectRecord* record : EffectRegistry::getRecords())
        {
            record->deviceState = EffectRecord::notOnDevice;
            record->useCount = 0;
            record->favorite = 0;
        }
    }
    emulatedModelId = 255;
    {
        std::lock_guard<std::mutex> guard(displayUnitsLock);
        displayParams.clear();
    }
    {
        std::lock_guard<std::mutex> guard(listenerDataLock);
        irSlots.clear();
        factoryIrCount = 0;
        songNames.clear();
        songListFlag = false;
        songNameLength = 0;
        rhythmLooperInfo = RhythmLooperInfo();
    }
}

ConnectFailure QV::getConnectFailure()
{
    std::lock_guard<std::mutex> guard(emulationFailureLock);
    return connectFailure;
}

std::string QV::refusalStatus(uint64_t commandId)
{
    Command* command = commandManager.findCommand(commandId);
    if (command == nullptr || command->responseIndex <= 0 ||
        command->responseIndex > static_cast<int>(command->responses.size()))
        return {};
    const BasicRespondence status(command->responses[static_cast<size_t>(command->responseIndex - 1)]);
    return status.getStatusCode() != 0 ? status.getStatusText() : std::string();
}

void QV::connect(std::function<void(bool)> done)
{
    const int entryState = getState();
    // Another pedal may have been plugged in since the last connect: nothing of what the
    // previous one reported may stand for this one.
    resetPedalState();
    // Effect icons choose between the colour icon and the bitmap by the generation of
    // the pedal that is connected ("Support KDL" below).
    EffectRecord::setDeviceGenerationProvider([this] { return kdlCompatibility.getGeneration(); });
    sleepMs(connectPauseMs.load());

    ConnectFailure failure;
    failure.step = ConnectFailure::Step::noAnswer;
    const auto storeFailure = [this, &failure]
    {
        std::lock_guard<std::mutex> guard(emulationFailureLock);
        connectFailure = failure;
    };
    // The remote modes are where a pedal busy with something else says no: its own
    // status tells which.
    const auto enterMode = [this, &failure](uint64_t id)
    {
        failure.step = ConnectFailure::Step::remoteRefused;
        try
        {
            executeAndCheck(makeRequest(id));
        }
        catch (const std::exception&)
        {
            failure.pedalStatus = refusalStatus(id);
            throw;
        }
    };
    bool updateFailed = false;
    try
    {
        KestDevice::connect({});

        executeAndWait(makeRequest(QVCommandId::identity));

        // Only models the server's firmware list names are supported; any other pedal
        // is left alone for good (no error, no retry).
        const FirmwareVersionRecord listed =
            ServerConnection::getInstance().getFirmwareVersion(deviceVersion.modelId);
        if (listed.modelId != deviceVersion.modelId || listed.modelVersion.empty())
        {
            debugLog("Device %08X is not supported", static_cast<unsigned>(deviceVersion.modelId));
            failure.step = ConnectFailure::Step::none;
            storeFailure();
            disconnect();
            return;
        }

        enterMode(QVCommandId::enterAsyncMode);
        lookForFirmwareLeftOver();
        removeFirmwareLeftOver();

        // An update that failed in this run is not started again (the cause lasts, and
        // the pedal would stay unusable): the pedal is connected with its present
        // firmware, and the next start of the program offers the update again.
        if (versionToNumber(juce::String(deviceVersion.modelVersion.str())) <
                versionToNumber(juce::String(listed.modelVersion)) &&
            listed.update && !hasFirmwareUpdateFailed(listed.modelId, listed.modelVersion) &&
            !wasFirmwareUpdateWritten(listed.modelId, listed.modelVersion))
        {
            switch (updateFirmware())
            {
            case FirmwareUpdateResult::written:
            case FirmwareUpdateResult::pedalGone:
                // The pedal restarts once it has taken the firmware in, or comes back
                // after the unplug; the port check must be watching to notice it. A pedal
                // that still runs the old version afterwards is not updated again in this run.
                failure.step = ConnectFailure::Step::none;
                storeFailure();
                noteFirmwareUpdateWritten(listed.modelId, listed.modelVersion);
                if (!stopped)
                    awaitRestartAfterUpdate();
                return;
            case FirmwareUpdateResult::failed:
                // Nothing was installed: the pedal runs its present firmware, and the
                // connect goes on with it.
                setState(DeviceState::Connecting);
                updateFailed = true;
                break;
            case FirmwareUpdateResult::notStarted:
                // The pedal must not be left half connected, and trying again cannot help
                // until the pedal is plugged in anew or the user asks for it again (reset):
                // the port check holds off as after an explicit disconnect.
                reportError("ERROR firmware update did not start");
                failure.step = ConnectFailure::Step::firmwareNotStarted;
                storeFailure();
                midiManager.closePorts();
                disconnectRequested = true;
                setState(DeviceState::Error);
                if (done)
                    done(false);
                return;
            }
        }

        const bool isEmulator = deviceVersion.modelId == emulatorModelId;
        std::future<bool> modelListTask;
        if (isEmulator)
        {
            failure.step = ConnectFailure::Step::emulatedModel;
            connectEmulatorModel(modelListTask);
        }

        enterMode(QVCommandId::enterSyncMode);
        // A pedal still busy with the write it was given up on answers only now: what it
        // kept of the file goes, and the update's failure is told again without it.
        if (updateFailed && isFirmwareRemovalOwed() && removeFirmwareLeftOver())
            announceFirmwareProgress(QuorvelDeviceDelegate::firmwareFailed, 0.0f);
        failure.step = ConnectFailure::Step::readingPedal;
        executeAndWait(makeRequest(QVCommandId::patchInfo));
        readAllPatches();

        for (uint64_t id : {QVCommandId::ffsInfoRead, QVCommandId::ffsGetDescriptor, QVCommandId::ffsSpace,
                            QVCommandId::fxProductInfo, QVCommandId::supportKdl, QVCommandId::supportPatch})
            executeAndWait(makeRequest(id));

        readEffectList(false);

        executeAndWait(makeRequest(QVCommandId::fxParamInfo, 15000));
        paramInfoRead = true;

        executeAndWait(makeRequest(QVCommandId::fxGlobalData));
        // A clip paste or a discard cut short by the pedal going left its auto save off:
        // that off was the program's, not the user's, and the user's setting goes back.
        if (autoSaveHeld)
            restoreAutoSave();
        executeAndWait(makeRequest(QVCommandId::patchGetSelected));

        if (isNewerGeneration())
        {
            requestSongListNames();
            requestImpulseResponseSlots();
        }

        executeAndWait(makeRequest(QVCommandId::enableAudio));

        waitForEffectModules();
        refreshEffectUsage(true);

        if (!isNewerGeneration() && isEmulator)
        {
            failure.step = ConnectFailure::Step::emulatedModel;
            if (modelListTask.valid())
                modelListTask.get();
            enqueueRequest(makeRequest(QVCommandId::emulationModelSubCheck));
        }

        releaseModelIcons();
    }
    catch (const std::exception& e)
    {
        debugLog("Connect failed: %s", e.what());
        // A pedal that went is not one that could not be connected.
        if (arePedalPortsGone())
            failure = ConnectFailure();
        storeFailure();
        setState(entryState);
        if (done)
            done(false);
        return;
    }

    failure = ConnectFailure();
    storeFailure();
    if (done)
        done(true);
}

void QV::connectEmulatorModel(std::future<bool>& modelListTask)
{
    modelListTask = startEmulatableModelFetch();
    executeAndWait(makeRequest(QVCommandId::emulationModel));
    if (modelListTask.valid())
        modelListTask.wait();

    EmulatableModel* model = findEmulatableModel(255);
    if (model == nullptr)
    {
        const std::string text = "ERROR loading pCurrModel";
        reportError(text);
        throw std::runtime_error(text);
    }

    // The name comes from the server's list and names a file in our cache folder.
    const std::string fileName = getLastPathComponent(getIdentityFileName(*model));
    auto identity = std::make_unique<juce::MemoryBlock>();
    if (!isPlainCacheName(fileName) || !loadCachedFile(fileName, *identity))
    {
        const std::string text = "ERROR loading identity data! From: " + fileName;
        reportError(text);
        throw std::runtime_error(text);
    }

    writeDeviceFile("MODEL.KSP", true, identity.release(), 0);
    executeAndWait(makeRequest(QVCommandId::resetMachine));

    CommandRequest unlink(QVCommandId::ffsUnlink, "FLST_SEQ.KT2");
    executeAndWait(unlink);
    executeAndWait(makeRequest(QVCommandId::ffsFlush));
}

void QV::waitForEffectModules()
{
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(quorvel::scaledMs(effectModuleWaitMs));
    const bool newer = isNewerGeneration();
    for (EffectRecord* effect : getEffects())
    {
        if (effect == nullptr)
            continue;
        for (;;)
        {
            const int loadState = effect->loadState.load();
            if (loadState == EffectRecord::loaded || loadState == EffectRecord::failed ||
                (newer && loadState == EffectRecord::notRequested))
                break;
            if (std::chrono::steady_clock::now() >= deadline)
            {
                // A module that never finishes loading only lacks its details; the
                // pedal itself is usable, so the connect goes on.
                debugLog("Gave up waiting for effect module %s", effect->fileName.c_str());
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(quorvel::scaledMs(effectModulePollMs)));
        }
    }
}

void QV::releaseModelIcons()
{
    if (EffectCollection* modelEffects = findModelListEffects())
        for (EffectRecord* effect : *modelEffects)
            if (effect != nullptr)
                effect->releaseIconImage();
}

//==============================================================================
void QV::disconnect()
{
    if (getState() == DeviceState::Disconnected)
        return;

    std::unique_lock<std::mutex> connectionGuard(connectionLock);
    // A caller that comes while another closes the ports returns once they are closed.
    disconnectFinished.wait(connectionGuard, [this] { return !closingPorts; });
    if (getState() == DeviceState::Disconnected)
        return;

    {
        std::lock_guard<std::mutex> guard(patchLock);
        clearInstalledEffects();
        patches.clear();
    }
    deviceVersion.set({});

    if (getState() == DeviceState::Connected)
    {
        try
        {
            if (!editMode)
                executeAndCheck(makeRequest(QVCommandId::exitAsyncMode, 10000));
            executeAndCheck(makeRequest(QVCommandId::exitSyncMode, 10000));
        }
        catch (const std::exception& e)
        {
            // The ports close in any case; a pedal that did not answer leaves its remote
            // modes by itself when the connection goes.
            debugLog("Disconnect: %s", e.what());
        }
    }

    if (getState() == DeviceState::Disconnected)
        return;

    // Let what is queued go out before the ports close. Nothing here needs the lock,
    // and a file batch waiting for it must not wait out the queue as well.
    closingPorts = true;
    connectionGuard.unlock();
    while (commandManager.getPendingCount() > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(quorvel::scaledMs(100)));
    sleepMs(500);
    KestDevice::disconnect();

    connectionGuard.lock();
    closingPorts = false;
    connectionGuard.unlock();
    disconnectFinished.notify_all();
}
