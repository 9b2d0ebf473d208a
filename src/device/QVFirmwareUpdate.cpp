// SPDX-License-Identifier: GPL-3.0-or-later
// The firmware update that the connect sequence starts for a pedal whose firmware the
// server's list wants replaced.
#include "device/QV.h"

#include "device/DeviceRequest.h"
#include "device/QVCommandIds.h"
#include "device/TransferWatch.h"
#include "devicelink/DebugLog.h"
#include "devicelink/NoAnswerError.h"
#include "devicelink/PedalGoneError.h"
#include "devicelink/Timing.h"
#include "online/DownloadFailure.h"
#include "online/Downloads.h"
#include "online/KdlModel.h"
#include "online/LocalFolders.h"
#include "online/ServerConnection.h"
#include "online/ServerNames.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace
{
constexpr uint64_t disableAudioId = 0x56;
/** The pedal takes its time to store a whole firmware image. */
constexpr int firmwareWriteTimeoutMs = 500000;
/** The file goes to the pedal as it is: only a regular, non-empty file that the archive
    put at the destination or below it qualifies. */
bool isFirmwareFileUsable(const juce::File& file, const juce::File& destination)
{
    if (file == juce::File() || (file != destination && !file.isAChildOf(destination)))
        return false;
    return !file.isSymbolicLink() && file.existsAsFile() && file.getSize() > 0;
}

std::string urlEscaped(const std::string& name)
{
    std::string out;
    for (char c : name)
        out += c == ' ' ? std::string("%20") : std::string(1, c);
    return out;
}
} // namespace

void QV::announceFirmwareProgress(int stage, float progress)
{
    {
        std::lock_guard<std::mutex> guard(firmwareProgressLock);
        // The pedal's "Updater Done" is the end of the update whenever it comes: nothing
        // after it is told. A failure once told stays the end of that update, unless the
        // whole file had been handed over: the pedal then says how it ended, and a late
        // "Updater Done" is that update's success. Before that, it cannot be this update's.
        const bool afterDone = lastFirmwareStage == QuorvelDeviceDelegate::firmwareDone &&
                               stage != QuorvelDeviceDelegate::firmwareStarting;
        const bool afterFailure = lastFirmwareStage == QuorvelDeviceDelegate::firmwareFailed &&
                                  (stage == QuorvelDeviceDelegate::firmwareWriting ||
                                   (stage == QuorvelDeviceDelegate::firmwareDone && !firmwareHandedOver));
        if (afterDone || afterFailure)
        {
            debugLog("Firmware stage %d after the update ended: not told", stage);
            return;
        }
        lastFirmwareStage = stage;
        lastFirmwareProgress = progress;
        ++firmwareProgressSteps;
    }
    callAsync([stage, progress](QuorvelDeviceDelegate*& listener)
              { listener->firmwareUpdateProgress(stage, progress); });
}

bool QV::isFirmwareRemovalOwed()
{
    std::lock_guard<std::mutex> guard(firmwareProgressLock);
    return firmwareRemovalOwed && !firmwareFileLeft.empty();
}

bool QV::isFirmwareFileLeft()
{
    std::lock_guard<std::mutex> guard(firmwareProgressLock);
    return !firmwareFileLeft.empty();
}

std::string QV::getFirmwareUpdateError()
{
    std::lock_guard<std::mutex> guard(firmwareProgressLock);
    return firmwareUpdateError;
}

FirmwareFailure QV::getFirmwareFailure()
{
    std::lock_guard<std::mutex> guard(firmwareProgressLock);
    return firmwareFailure;
}

void QV::getLastFirmwareProgress(int& stage, float& progress)
{
    std::lock_guard<std::mutex> guard(firmwareProgressLock);
    stage = lastFirmwareStage;
    progress = lastFirmwareProgress;
}

bool QV::hasFirmwareUpdateFailed(uint32_t modelId, const std::string& version)
{
    std::lock_guard<std::mutex> guard(firmwareProgressLock);
    return failedFirmwareUpdates.count({modelId, version}) != 0;
}

void QV::noteFirmwareUpdateWritten(uint32_t modelId, const std::string& version)
{
    std::lock_guard<std::mutex> guard(firmwareProgressLock);
    writtenFirmwareUpdates.insert({modelId, version});
}

bool QV::wasFirmwareUpdateWritten(uint32_t modelId, const std::string& version)
{
    std::lock_guard<std::mutex> guard(firmwareProgressLock);
    return writtenFirmwareUpdates.count({modelId, version}) != 0;
}

void QV::forgetFailedFirmwareUpdates()
{
    std::lock_guard<std::mutex> guard(firmwareProgressLock);
    failedFirmwareUpdates.clear();
    writtenFirmwareUpdates.clear();
    lastFirmwareStage = -1;
    lastFirmwareProgress = 0.0f;
    firmwareFailure = FirmwareFailure::none;
    firmwareUpdateError.clear();
    firmwareHandedOver = false;
    firmwareFileSent = false;
    firmwareFileLeft.clear();
    firmwareRemovalOwed = false;
}

bool QV::removeFirmwareLeftOver()
{
    std::string name;
    {
        std::lock_guard<std::mutex> guard(firmwareProgressLock);
        if (firmwareFileLeftModel != deviceVersion.modelId)
            return false; // another pedal
        name = firmwareFileLeft;
    }
    if (name.empty())
        return false;
    // The file is never closed (that would install it): it goes as it is, now that the
    // pedal has let go of it. A pedal that still cannot remove it is asked again next time.
    if (!removeDeviceFile(name))
        return false;
    debugLog("Removed %s that a failed update left on the pedal", name.c_str());
    std::lock_guard<std::mutex> guard(firmwareProgressLock);
    if (firmwareFileLeft == name)
    {
        firmwareFileLeft.clear();
        firmwareRemovalOwed = false;
    }
    return true;
}

void QV::lookForFirmwareLeftOver()
{
    const KdlModel* entry = findModelListEntry();
    if (entry == nullptr || !isSafeServerName(entry->modelName, true))
        return;
    const std::string name = entry->modelName + ".KUF";
    {
        std::lock_guard<std::mutex> guard(firmwareProgressLock);
        if (firmwareFileLeftModel == deviceVersion.modelId && firmwareFileLeft == name)
            return; // known already
    }
    // Outside an update no firmware file of the pedal's is being installed: one that is
    // there is what an update cut short left, whichever run of the program wrote it.
    if (Command* find = commandManager.findCommand(QVCommandId::ffsFind))
        find->scratch.number = 0;
    try
    {
        Command& found = executeAndWait(CommandRequest(QVCommandId::ffsFind, name));
        if (found.scratch.text != name)
            return;
    }
    catch (const PedalGoneError&)
    {
        throw;
    }
    catch (const std::exception& e)
    {
        // Not found, or not answered: the next connect looks again.
        debugLog("No %s found on the pedal: %s", name.c_str(), e.what());
        return;
    }
    debugLog("The pedal holds %s, left by an update that did not end", name.c_str());
    std::lock_guard<std::mutex> guard(firmwareProgressLock);
    firmwareFileLeft = name;
    firmwareFileLeftModel = deviceVersion.modelId;
}

namespace
{
/** Why a step of the update failed, with the text that goes to the log. */
struct UpdateError : std::runtime_error
{
    UpdateError(FirmwareFailure failureKind, const std::string& text)
        : std::runtime_error(text), kind(failureKind)
    {
    }
    FirmwareFailure kind;
};

FirmwareFailure failureOfDownload(DownloadFailure::Kind kind)
{
    switch (kind)
    {
    case DownloadFailure::Kind::transfer:
        return FirmwareFailure::download;
    case DownloadFailure::Kind::notAnArchive:
    case DownloadFailure::Kind::damaged:
    case DownloadFailure::Kind::tooLarge:
    case DownloadFailure::Kind::unsafe:
        return FirmwareFailure::damagedArchive;
    case DownloadFailure::Kind::localFile:
        break;
    }
    return FirmwareFailure::localFile;
}
} // namespace

QV::FirmwareUpdateResult QV::updateFirmware()
{
    ServerConnection& connection = ServerConnection::getInstance();
    const FirmwareVersionRecord record = connection.getFirmwareVersion(deviceVersion.modelId);
    KdlModel* entry = findModelListEntry();
    if (entry == nullptr || record.modelId != deviceVersion.modelId || record.modelVersion.empty())
        return FirmwareUpdateResult::notStarted;
    const std::string modelName = entry->modelName;

    setState(DeviceState::UpdatingFirmware);
    {
        std::lock_guard<std::mutex> guard(firmwareProgressLock);
        firmwareUpdateError.clear();
        firmwareFailure = FirmwareFailure::none;
        firmwareHandedOver = false;
        firmwareFileSent = false;
    }
    announceFirmwareProgress(QuorvelDeviceDelegate::firmwareStarting, 0.0f);

    const std::string fileName = modelName + ".KUF";
    bool audioDisabled = false;
    bool writeStarted = false;
    try
    {
        // The name comes from the server's list and names a local file, a download
        // address and a file on the pedal.
        if (!isSafeServerName(modelName, true))
            throw UpdateError(FirmwareFailure::download,
                              "ERROR firmware update: unusable model name " + modelName);

        waitForEffectModules();

        const std::string archiveName = modelName + ".zip";
        const std::string url = connection.getDownloadBase() + "FirmwareUpdate/" + urlEscaped(archiveName);
        // One entry becomes this file; several need it to be a folder, and go below it.
        const juce::File destination(juce::String(getLocalFolderPath(0) + fileName));
        if (destination.existsAsFile() || destination.isSymbolicLink())
            destination.deleteFile(); // never the file of an earlier attempt

        juce::Array<juce::File> unpacked;
        try
        {
            unpacked = downloadAndUnzip(connection, url, destination.getFullPathName().toStdString());
        }
        catch (const DownloadFailure& e)
        {
            throw UpdateError(failureOfDownload(e.getKind()), e.what());
        }
        const juce::File firmware = unpacked.isEmpty() ? juce::File() : unpacked.getLast();
        if (!isFirmwareFileUsable(firmware, destination))
        {
            const std::string text = "WARNING: no update files found in: " + archiveName;
            reportError(text);
            throw UpdateError(FirmwareFailure::noUpdateFile, text);
        }

        CommandRequest disableAudio;
        disableAudio.commandId = disableAudioId;
        disableAudio.timeoutMs = 5000;
        executeAndWait(disableAudio);
        audioDisabled = true;

        bool written = false;
        bool localFileFailed = false;
        std::string finding;
        bool foundGone = false;
        {
            TransferWatch watch(
                *this,
                [this]
                {
                    std::lock_guard<std::mutex> guard(firmwareProgressLock);
                    return firmwareProgressSteps;
                },
                firmwareNoProgressMs,
                [this]
                {
                    std::lock_guard<std::mutex> guard(firmwareProgressLock);
                    return firmwareFileSent;
                },
                firmwareStoreMs);
            try
            {
                writeStarted = true;
                written = copyFileToDevice(fileName, firmware.getFullPathName().toStdString(),
                                           firmwareWriteTimeoutMs, &localFileFailed);
            }
            catch (const std::exception&)
            {
                if (watch.getFinding().empty())
                {
                    if (lastWriteFoundNoRoom())
                        throw UpdateError(FirmwareFailure::noRoom, "the pedal has no room for " + fileName);
                    throw;
                }
            }
            finding = watch.getFinding();
            foundGone = watch.foundPedalGone();
        }
        if (!finding.empty())
        {
            reportError("ERROR firmware update: " + finding);
            // Gone is gone, also when the pedal was plugged back before this is read.
            if (foundGone)
                throw PedalGoneError(finding + " during the firmware update");
            throw UpdateError(FirmwareFailure::pedalStopped, finding + " during the firmware update");
        }
        if (localFileFailed)
            throw UpdateError(FirmwareFailure::localFile, "the unpacked firmware file cannot be read: " +
                                                              firmware.getFullPathName().toStdString());
        if (!written)
            throw UpdateError(FirmwareFailure::noRoom, "the pedal has no room for " + fileName);
    }
    catch (const std::exception& e)
    {
        debugLog("Firmware update failed: %s", e.what());
        bool handedOver = false;
        bool done = false;
        {
            std::lock_guard<std::mutex> guard(firmwareProgressLock);
            handedOver = firmwareHandedOver;
            done = lastFirmwareStage == QuorvelDeviceDelegate::firmwareDone;
        }
        // By the failure's kind too: a pedal plugged back at once has its ports again, but
        // the write that saw them go was cut all the same.
        const bool pedalGone = isPedalGone(e);
        const auto letGo = [this]
        {
            // When it comes back, the port check connects it and its version tells.
            getMidiManager().closePorts();
            getCommandManager().forgetOwedReplies();
            setState(DeviceState::NoDevice);
            return FirmwareUpdateResult::pedalGone;
        };
        // The pedal said it took the update in: that is the outcome, whatever happened to
        // the answer to the close. A pedal already away restarts on its new firmware.
        if (done)
            return pedalGone ? letGo() : FirmwareUpdateResult::written;
        const auto* known = dynamic_cast<const UpdateError*>(&e);
        // A write that failed before its close has been removed from the pedal without
        // being closed, so nothing of it is installed: the pedal still runs its present
        // firmware. Once the whole file was handed over, only the pedal can tell.
        FirmwareFailure kind = FirmwareFailure::pedalRefused;
        if (handedOver && (pedalGone || (known != nullptr && known->kind == FirmwareFailure::pedalStopped) ||
                           dynamic_cast<const NoAnswerError*>(&e) != nullptr))
            kind = pedalGone ? FirmwareFailure::unpluggedAtEnd : FirmwareFailure::unconfirmed;
        else if (pedalGone)
            kind = FirmwareFailure::unplugged;
        else if (known != nullptr)
            kind = known->kind;
        {
            std::lock_guard<std::mutex> guard(firmwareProgressLock);
            firmwareUpdateError = e.what();
            firmwareFailure = kind;
            // Trying again cannot help while the cause lasts; the next start of the
            // program offers the update again.
            failedFirmwareUpdates.insert({record.modelId, record.modelVersion});
            // What an unplug or a pedal that cannot remove an open file kept of the write
            // goes at the next connect.
            const WriteLeftOver left = writeStarted && kind != FirmwareFailure::localFile
                                           ? lastWriteLeftOver()
                                           : WriteLeftOver::none;
            // A whole file whose close never went out is kept by the write as if it might
            // be installing; it cannot be, and goes like any unfinished one.
            firmwareRemovalOwed =
                left == WriteLeftOver::unanswered || (left == WriteLeftOver::kept && !handedOver);
            if (left != WriteLeftOver::none)
            {
                firmwareFileLeft = fileName;
                firmwareFileLeftModel = deviceVersion.modelId;
            }
        }
        if (pedalGone)
        {
            announceFirmwareProgress(QuorvelDeviceDelegate::firmwareFailed, 0.0f);
            return letGo();
        }
        // The pedal plays again at once: the connect that goes on may yet fail.
        bool answersAgain = false;
        if (audioDisabled)
        {
            try
            {
                executeAndWait(makeRequest(QVCommandId::enableAudio));
                answersAgain = true;
            }
            catch (const std::exception& failure)
            {
                debugLog("Audio still off after the failed update: %s", failure.what());
            }
        }
        // A pedal that answers again has let go of the write it gave up: what it kept of
        // it goes now, if its removal had no answer. The failure is told once the pedal's
        // file system says what is left.
        if (answersAgain && isFirmwareRemovalOwed())
            removeFirmwareLeftOver();
        announceFirmwareProgress(QuorvelDeviceDelegate::firmwareFailed, 0.0f);
        return FirmwareUpdateResult::failed;
    }
    return FirmwareUpdateResult::written;
}
