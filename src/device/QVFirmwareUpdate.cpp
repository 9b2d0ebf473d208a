// SPDX-License-Identifier: GPL-3.0-or-later
// The firmware update that the connect sequence starts for a pedal whose firmware the
// server's list wants replaced.
#include "device/QV.h"

#include "device/TransferWatch.h"
#include "devicelink/DebugLog.h"
#include "devicelink/Timing.h"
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
        lastFirmwareStage = stage;
        lastFirmwareProgress = progress;
        ++firmwareProgressSteps;
    }
    callAsync([stage, progress](QuorvelDeviceDelegate*& listener)
              { listener->firmwareUpdateProgress(stage, progress); });
}

std::string QV::getFirmwareUpdateError()
{
    std::lock_guard<std::mutex> guard(firmwareProgressLock);
    return firmwareUpdateError;
}

void QV::getLastFirmwareProgress(int& stage, float& progress)
{
    std::lock_guard<std::mutex> guard(firmwareProgressLock);
    stage = lastFirmwareStage;
    progress = lastFirmwareProgress;
}

bool QV::updateFirmware()
{
    ServerConnection& connection = ServerConnection::getInstance();
    const FirmwareVersionRecord record = connection.getFirmwareVersion(deviceVersion.modelId);
    KdlModel* entry = findModelListEntry();
    if (entry == nullptr || record.modelId != deviceVersion.modelId || record.modelVersion.empty())
        return false;
    const std::string modelName = entry->modelName;

    setState(DeviceState::UpdatingFirmware);
    {
        std::lock_guard<std::mutex> guard(firmwareProgressLock);
        firmwareUpdateError.clear();
    }
    announceFirmwareProgress(QuorvelDeviceDelegate::firmwareStarting, 0.0f);

    const std::string fileName = modelName + ".KUF";
    try
    {
        // The name comes from the server's list and names a local file, a download
        // address and a file on the pedal.
        if (!isSafeServerName(modelName, true))
            throw std::runtime_error("ERROR firmware update: unusable model name " + modelName);

        waitForEffectModules();

        const std::string archiveName = modelName + ".zip";
        const std::string url = connection.getDownloadBase() + "FirmwareUpdate/" + urlEscaped(archiveName);
        // One entry becomes this file; several need it to be a folder, and go below it.
        const juce::File destination(juce::String(getLocalFolderPath(0) + fileName));
        if (destination.existsAsFile() || destination.isSymbolicLink())
            destination.deleteFile(); // never the file of an earlier attempt

        const juce::Array<juce::File> unpacked =
            downloadAndUnzip(connection, url, destination.getFullPathName().toStdString());
        const juce::File firmware = unpacked.isEmpty() ? juce::File() : unpacked.getLast();
        if (!isFirmwareFileUsable(firmware, destination))
        {
            const std::string text = "WARNING: no update files found in: " + archiveName;
            reportError(text);
            throw std::runtime_error(text);
        }

        CommandRequest disableAudio;
        disableAudio.commandId = disableAudioId;
        disableAudio.timeoutMs = 5000;
        executeAndWait(disableAudio);

        bool written = false;
        std::string finding;
        {
            TransferWatch watch(
                *this,
                [this]
                {
                    std::lock_guard<std::mutex> guard(firmwareProgressLock);
                    return firmwareProgressSteps;
                },
                firmwareNoProgressMs);
            try
            {
                written = copyFileToDevice(fileName, firmware.getFullPathName().toStdString(),
                                           firmwareWriteTimeoutMs);
            }
            catch (const std::exception&)
            {
                if (watch.getFinding().empty())
                    throw;
            }
            finding = watch.getFinding();
        }
        if (!finding.empty())
        {
            reportError("ERROR firmware update: " + finding);
            throw std::runtime_error(finding + " during the firmware update");
        }
        if (!written)
            throw std::runtime_error("the pedal has no room for " + fileName);
    }
    catch (const std::exception& e)
    {
        debugLog("Firmware update failed: %s", e.what());
        // A failed write has already been closed and removed from the pedal (the pedal
        // must never find a firmware file that is not whole); a second removal would
        // only answer "not found".
        const bool pedalGone = arePedalPortsGone();
        {
            std::lock_guard<std::mutex> guard(firmwareProgressLock);
            firmwareUpdateError = e.what();
        }
        // A pedal that has gone is no longer being updated: when it comes back, the
        // port check connects it anew (and the update starts again if still needed).
        if (pedalGone)
        {
            getMidiManager().closePorts();
            setState(DeviceState::NoDevice);
        }
        announceFirmwareProgress(QuorvelDeviceDelegate::firmwareFailed, 0.0f);
    }
    return true;
}
