// SPDX-License-Identifier: GPL-3.0-or-later
// Changing the model the emulator pedal emulates, with the backups of the patches and
// effect favourites of the model being left.
#include "device/DeviceRequest.h"
#include "device/QV.h"

#include "device/EmulationBackup.h"
#include "device/EmulationCommandIds.h"
#include "device/PatchData.h"
#include "device/QVCommandIds.h"
#include "device/TransferWatch.h"
#include "devicelink/DebugLog.h"
#include "devicelink/PedalGoneError.h"
#include "devicelink/PedalRefusedError.h"
#include "devicelink/Timing.h"
#include "online/EmulatableModelList.h"
#include "online/KdlModel.h"
#include "online/ListCache.h"
#include "online/LocalFolders.h"
#include "online/ServerConnection.h"
#include "online/ServerConstants.h"

#include <chrono>
#include <stdexcept>
#include <thread>
#include <utility>

namespace
{
constexpr int effectUpdatePollMs = 50;
/** How long a change waits for a connect to begin when the pedal is neither connected
    nor being connected: two port checks, then one more period for the check to start it. */
constexpr int connectStartWaitMs = 3 * KestDevice::portCheckPeriodMs;
constexpr int connectPollMs = 50;

/** Keeps the device's notifications muted for a stretch and switches them on again on
    every way out of it. */
class NotificationMute
{
public:
    explicit NotificationMute(QV& d) : device(d) {}
    ~NotificationMute() { release(); }
    void engage()
    {
        device.setEnabled(false);
        engaged = true;
    }
    void release()
    {
        if (engaged)
            device.setEnabled(true);
        engaged = false;
    }

private:
    QV& device;
    bool engaged = false;
};

/** A failure of the change whose text is in the device's error list already. */
class ReportedFailure : public std::runtime_error
{
public:
    explicit ReportedFailure(const std::string& text) : std::runtime_error(text) {}
};

ReportedFailure reportedFailure(QV& device, const std::string& text)
{
    device.reportError(text);
    return ReportedFailure(text);
}
} // namespace

void QV::startEmulationChange(int targetModelId, bool backup)
{
    // The arguments travel by value into the thread, so the caller may return at once.
    runInBackground([this, targetModelId, backup] { runEmulationChange(targetModelId, backup); });
}

std::future<bool> QV::startEmulatableModelFetch()
{
    return EmulatableModelList::getInstance().fetchListAsync();
}

EmulatableModel* QV::findEmulatableModel(int modelId)
{
    if (deviceVersion.modelId != emulatorModelId)
        return nullptr;
    const int id = modelId == 255 ? emulatedModelId : modelId;
    return EmulatableModelList::getInstance().findEmulatableModelById(static_cast<uint32_t>(id));
}

std::string QV::getIdentityFileName(EmulatableModel& model)
{
    return model.identityInfo;
}

void QV::saveEmulationBackups()
{
    // Named as the way back looks for it: after the emulatable model, which the change
    // always has, never after an effect-module catalogue entry the model may lack.
    const EmulatableModel* current = findEmulatableModel(255);
    const std::string modelName = current != nullptr ? current->modelName : std::string("---");

    std::vector<juce::MemoryBlock> patchData;
    std::vector<FavouriteBackupEntry> favourites;
    {
        std::lock_guard<std::mutex> guard(patchLock);
        const bool english = ServerConnection::getInstance().isEnglish();
        for (auto& patch : patches)
        {
            patch.updateData(english);
            patchData.push_back(patch.rawData != nullptr ? *patch.rawData : juce::MemoryBlock());
        }
        for (const EffectRecord* effect : getEffects())
            if (effect != nullptr)
                favourites.push_back({static_cast<int32_t>(effect->effectId), effect->favorite != 0});
    }

    const std::string patchName = patchBackupName(modelName);
    const std::string favouritesName = favouritesBackupName(modelName);
    const juce::MemoryBlock patchBackup = buildPatchBackup(patchData, patchDataSize);
    const juce::MemoryBlock favouritesBackup =
        favourites.empty() ? juce::MemoryBlock() : buildFavouritesBackup(favourites);

    // The change clears the pedal's patches next: it goes ahead only with each backup on
    // disk as it was built, read back and compared. An empty name (a model name that may
    // not name a file) is a backup that cannot be written.
    const auto writeChecked = [this](const std::string& name, const juce::MemoryBlock& block)
    {
        if (block.getSize() == 0)
            return; // nothing to keep: an existing backup stays as it is
        const juce::File file = getCacheFile(name, 1);
        juce::MemoryBlock readBack;
        if (file != juce::File() && saveCachedFile(name, block, 1) && file.loadFileAsData(readBack) &&
            readBack == block)
            return;
        const std::string where = getLocalFolderPath(1) + ServerConstants::cacheFolder + name;
        const std::string text =
            "The emulation backup could not be written to " + where + ". The emulated model was not changed.";
        throw reportedFailure(*this, text);
    };
    writeChecked(patchName, patchBackup);
    writeChecked(favouritesName, favouritesBackup);
}

juce::File QV::findEmulationPatchSource(const EmulatableModel& target)
{
    const std::string backupName = patchBackupName(target.modelName);
    for (int kind : {1, 2})
    {
        const juce::File file = getCacheFile(backupName, kind);
        if (file != juce::File() && file.existsAsFile())
            return file;
    }
    const juce::File initial = getCacheFile(target.localAllPatchName, 0);
    if (initial != juce::File() && initial.existsAsFile() && initial.getSize() != 0)
        return initial;
    return {};
}

std::vector<EffectRecord*> QV::restoreEmulationFavourites(const EmulatableModel& target)
{
    std::vector<EffectRecord*> changed;
    const juce::File file = getCacheFile(favouritesBackupName(target.modelName), 1);
    juce::MemoryBlock block;
    if (file == juce::File() || !file.existsAsFile() || !file.loadFileAsData(block))
        return changed;

    std::lock_guard<std::mutex> guard(patchLock);
    for (const auto& entry : parseFavouritesBackup(block.getData(), block.getSize()))
    {
        EffectRecord* effect = findInstalledEffect(static_cast<uint32_t>(entry.effectId));
        if (effect == nullptr || (effect->favorite != 0) == entry.favourite)
            continue;
        effect->favorite = entry.favourite ? 1 : 0;
        changed.push_back(effect);
    }
    return changed;
}

bool QV::waitUntilPedalKnown()
{
    // A connect under way has cleared the patches and reads them again: a change started
    // now would back up an empty list and write the model's initial patches over the
    // pedal's. A connect always ends (each of its requests has its time-out), so it is
    // waited for whole; a pedal that is not connected and whose connect does not begin
    // soon is not waited for.
    const auto idleDeadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(quorvel::scaledMs(connectStartWaitMs));
    for (;;)
    {
        const int current = getState();
        if (stopped.load() || isEjected())
            return false;
        if (current == DeviceState::Connected && !isPortChangeRunning() && !isReconnectOwed())
            return true;
        const bool connecting = isPortChangeRunning() || DeviceState::blocksPortCheck(current);
        if (!connecting && std::chrono::steady_clock::now() >= idleDeadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(quorvel::scaledMs(connectPollMs)));
    }
}

void QV::runEmulationChange(int targetModelId, bool backup)
{
    if (!waitUntilPedalKnown())
    {
        debugLog("Emulation change to %08X not started: the pedal is not connected",
                 static_cast<unsigned>(targetModelId));
        EmulationFailure failure;
        failure.cause = "the pedal was not connected";
        failure.pedalNotReady = true;
        {
            const std::lock_guard<std::mutex> guard(emulationFailureLock);
            emulationFailure = std::move(failure);
        }
        callAsync([](QuorvelDeviceDelegate*& listener) { listener->deviceStateChanged(); });
        return;
    }
    EmulatableModel* current = findEmulatableModel(255);
    EmulatableModel* target = findEmulatableModel(targetModelId);
    if (current == nullptr || target == nullptr)
        return;

    NotificationMute mute(*this);
    // Once the pedal has switched, a failure leaves it on the new model with what reached
    // it of the new patches: the user must be told that, not that nothing changed.
    bool switched = false;
    bool patchesWritten = false;
    std::unique_ptr<TransferWatch> portWatch;
    try
    {
        setState(DeviceState::PortsGone);
        debugLog("Changing emulation from %s to %s", current->modelName.c_str(), target->modelName.c_str());

        while (effectUpdateCount.load() != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(quorvel::scaledMs(effectUpdatePollMs)));

        if (backup)
            saveEmulationBackups();

        {
            std::lock_guard<std::mutex> guard(patchLock);
            patches.clear();
            for (EffectRecord* effect : getEffects())
                if (effect != nullptr && effect->deviceState == EffectRecord::removedOnDevice)
                    effect->deviceState = EffectRecord::notOnDevice;
            clearInstalledEffects();
        }

        setState(DeviceState::Connecting);

        executeAndWait(makeRequest(EmulationCommandId::emulationModelSubReady));
        executeAndWait(makeRequest(EmulationCommandId::disableAudio));

        // The name comes from the server's list and names a file in our cache folder.
        const std::string identityName = getLastPathComponent(getIdentityFileName(*target));
        juce::MemoryBlock identity;
        if (!isPlainCacheName(identityName) || !loadCachedFile(identityName, identity))
        {
            const std::string text = "ERROR loading identity data! From: " + identityName;
            throw reportedFailure(*this, text);
        }
        writeDeviceFile("MODEL.KSP", false, &identity, 0);

        mute.engage();

        resetRespondenceSignal();
        executeAndWait(makeRequest(EmulationCommandId::emulationModelSend));
        try
        {
            waitForRespondence("Emulation Model Send");
        }
        catch (const PedalRefusedError& e)
        {
            throw ReportedFailure(e.what()); // the wait has put it in the list
        }
        catch (const std::runtime_error& e)
        {
            // The pedal may have switched without its answer reaching the program.
            throw reportedFailure(*this,
                                  std::string(e.what()) + " The pedal did not confirm the change to " +
                                      target->modelName + "; it may emulate " + target->modelName +
                                      " now. Its patches show what it holds once it is connected again.");
        }
        switched = true;
        // An unplug from here on ends the step under way at once and is told as one, also
        // when the pedal is back before that step's time-out.
        portWatch = std::make_unique<TransferWatch>(*this);

        const juce::File source = findEmulationPatchSource(*target);
        if (source == juce::File())
        {
            mute.release();
            const std::string text =
                "ERROR getting initial patches file: " + getLastPathComponent(target->localAllPatchName);
            throw reportedFailure(*this, text);
        }

        for (uint64_t id : {QVCommandId::patchInfo, QVCommandId::supportKdl, QVCommandId::supportPatch})
            executeAndWait(makeRequest(id));

        juce::MemoryBlock sourceData;
        if (!source.loadFileAsData(sourceData))
        {
            const std::string text = "ERROR loading patch file as data!";
            throw reportedFailure(*this, text);
        }

        // A patch size of 0 would give no pieces at all rather than endless empty ones.
        const bool english = ServerConnection::getInstance().isEnglish();
        std::vector<PatchRecord> loaded;
        for (const auto& piece : splitPatchBackup(sourceData.getData(), sourceData.getSize(), patchDataSize))
        {
            PatchRecord record;
            if (!parsePatchData(piece, record, english))
                continue;
            record.number = static_cast<int32_t>(loaded.size());
            loaded.push_back(std::move(record));
        }
        {
            std::lock_guard<std::mutex> guard(patchLock);
            patches = loaded;
        }
        // A patch the pedal did not take would leave the new model with a gap that looks
        // like a finished change. One that the pedal's capabilities exclude is never sent.
        for (auto& patch : loaded)
            if (!WritePatch(&patch, false, false, 0))
            {
                const std::string text =
                    describePatchSlot(patch.number) + " of " + target->modelName +
                    " does not suit this pedal (it is made for other models) and was not written";
                throw reportedFailure(*this, text);
            }
        patchesWritten = true;

        mute.release();

        for (uint64_t id : {QVCommandId::fxParamInfo, QVCommandId::fxProductInfo, QVCommandId::fxGlobalData,
                            QVCommandId::enableAudio, QVCommandId::resetMachine, QVCommandId::emulationModel})
        {
            const CommandRequest request = makeRequest(id, id == QVCommandId::fxParamInfo ? 15000 : 5000);
            // A pedal that refuses to unmute is connected anew, whose end unmutes it.
            if (id == QVCommandId::enableAudio)
                executeAndCheck(request);
            else
                executeAndWait(request);
        }

        readEffectList(true);
        refreshEffectUsage(false);

        const std::vector<EffectRecord*> changed = restoreEmulationFavourites(*target);

        // Connected, the pages send their own requests: an unplug now is theirs to meet.
        portWatch.reset();
        setState(DeviceState::Connected);
        executeAndWait(makeRequest(QVCommandId::patchGetSelected));

        if (!changed.empty())
            updateEffects(changed, 0, false);

        releaseModelIcons();
    }
    catch (const std::exception& e)
    {
        if (patchesWritten)
        {
            // The pedal emulates the target with every patch it was given: the change is
            // done. What failed is reading its state back, which the reconnect does anew.
            portWatch.reset();
            if (dynamic_cast<const ReportedFailure*>(&e) == nullptr)
                reportError(e.what());
            debugLog("Emulation change done; reading the pedal back failed: %s", e.what());
            mute.release();
            setState(DeviceState::Error);
            return;
        }
        const bool gone = (portWatch != nullptr && !portWatch->getFinding().empty()) || isPedalGone(e);
        portWatch.reset();
        // A step that met the vanished pedal says only that it ended in an error.
        const bool reworded = gone && dynamic_cast<const PedalGoneError*>(&e) == nullptr;
        const std::string cause = reworded ? std::string("the pedal was disconnected") : e.what();
        // The failure must reach the device's own list: the pages read how the change
        // ended from it (a command that met a vanished pedal reports to the queue only).
        if (reworded || dynamic_cast<const ReportedFailure*>(&e) == nullptr)
            reportError(cause);
        debugLog("Emulation change failed: %s", cause.c_str());
        recordEmulationFailure(cause, switched && !patchesWritten, *current, *target);
        mute.release();
        setState(DeviceState::Error);
    }
    catch (...)
    {
        portWatch.reset();
        recordEmulationFailure("The emulation change failed.", switched && !patchesWritten, *current,
                               *target);
        mute.release();
        setState(DeviceState::Error);
    }
}

void QV::recordEmulationFailure(const std::string& cause, bool partWay, const EmulatableModel& previous,
                                const EmulatableModel& target)
{
    EmulationFailure failure;
    failure.cause = cause;
    failure.previousModel = previous.modelName;
    if (partWay)
        failure.partWayModel = target.modelName;
    const juce::File backup = getCacheFile(patchBackupName(previous.modelName), 1);
    failure.previousBackedUp = backup != juce::File() && backup.existsAsFile();
    const std::lock_guard<std::mutex> guard(emulationFailureLock);
    emulationFailure = std::move(failure);
}

EmulationFailure QV::takeEmulationFailureReport()
{
    const std::lock_guard<std::mutex> guard(emulationFailureLock);
    return std::exchange(emulationFailure, {});
}
