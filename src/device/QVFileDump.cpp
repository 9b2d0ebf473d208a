// SPDX-License-Identifier: GPL-3.0-or-later
// Files the pedal hands over to the computer (a development aid). The name comes from
// the pedal, so only its last component is used, inside the dump folder, and a file
// that grows past the size limit is stopped and removed.
#include "device/QV.h"

#include "device/QVCommandIds.h"
#include "devicelink/DebugLog.h"
#include "online/LocalFolders.h"

#include <chrono>
#include <future>
#include <stdexcept>

namespace
{
constexpr uint64_t updaterDone = 0xF0642F;
constexpr size_t writeOkFlag = 5;
/** The pedal sets the pace of a dump; this only keeps a pedal that stops answering from
    holding the command queue for ever. */
constexpr int dumpTimeoutMs = 10 * 60 * 1000;
/** How often the size of the growing file is looked at. */
constexpr int sizeCheckMs = 50;

void appendZeros(std::vector<uint8_t>& out, size_t n)
{
    out.insert(out.end(), n, 0);
}
} // namespace

void QV::setDeviceDumpFolder(const juce::File& folder)
{
    std::lock_guard<std::mutex> guard(deviceDumpSettingsLock);
    deviceDumpFolder = folder;
}

juce::File QV::getDeviceDumpFolder() const
{
    std::lock_guard<std::mutex> guard(deviceDumpSettingsLock);
    if (deviceDumpFolder != juce::File())
        return deviceDumpFolder;
    return juce::File(juce::String(getLocalFolderPath(0))).getChildFile("DeviceDump");
}

void QV::setDeviceDumpSizeLimit(int64_t bytes)
{
    std::lock_guard<std::mutex> guard(deviceDumpSettingsLock);
    deviceDumpSizeLimit = bytes;
}

int64_t QV::getDeviceDumpSizeLimit() const
{
    std::lock_guard<std::mutex> guard(deviceDumpSettingsLock);
    return deviceDumpSizeLimit;
}

juce::File QV::getDeviceDumpTarget(const std::string& pedalFileName) const
{
    const std::string name = getLastPathComponent(pedalFileName);
    if (name.empty() || name == "." || name == "..")
        return {};

    const size_t dot = name.rfind('.');
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
    juce::File place = getDeviceDumpFolder();
    if (extension == ".KD2")
        place = place.getChildFile("QV");
    else if (extension == ".svg")
        place = place.getChildFile("EffectIcons");

    const juce::File target = place.getChildFile(juce::String(name));
    if (!target.isAChildOf(place))
        return {};
    return target;
}

void QV::receiveDeviceFile(DeviceFileTask task)
{
    std::lock_guard<std::mutex> dumpGuard(deviceDumpLock);
    Command* transfer = commandManager.findCommand(QVCommandId::rewriteEffects);
    try
    {
        const juce::File target = getDeviceDumpTarget(task.fileName);
        if (target == juce::File() || transfer == nullptr)
            throw std::runtime_error("unusable file name from the pedal: " + task.fileName);
        if (target.exists() && !target.deleteFile())
            throw std::runtime_error("cannot replace " + target.getFullPathName().toStdString());
        if (!target.getParentDirectory().createDirectory())
            throw std::runtime_error("cannot create " +
                                     target.getParentDirectory().getFullPathName().toStdString());

        deviceDumpFile = target;
        transfer->scratch.file = &deviceDumpFile;
        transfer->scratch.bytes[writeOkFlag] = 1;

        CommandRequest request;
        request.commandId = QVCommandId::rewriteEffects;
        request.timeoutMs = dumpTimeoutMs;
        request.resetParams = false;
        request.noCoalesce = true;
        request.data = {0x20, 0x00, 0x00, 0x04, 0x00};
        appendZeros(request.data, 10);

        // Waited for here rather than through executeAndWait, so that a pedal that keeps
        // sending can be stopped once the file passes the limit.
        auto result = request.completion->get_future();
        commandManager.enqueue(request);
        const int64_t limit = getDeviceDumpSizeLimit();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(dumpTimeoutMs);
        bool tooLarge = false;
        std::future_status status = std::future_status::timeout;
        while (status != std::future_status::ready && std::chrono::steady_clock::now() < deadline)
        {
            status = result.wait_for(std::chrono::milliseconds(sizeCheckMs));
            if (!tooLarge && target.getSize() > limit)
            {
                tooLarge = true;
                if (commandManager.getCurrentCommand() == transfer)
                    commandManager.failCurrentCommand();
            }
        }
        const CommandState state = status == std::future_status::ready ? result.get() : CommandState::Timeout;

        // A cleared write flag means a block was refused (past the limit, or not stored),
        // so what arrived is incomplete and is not kept.
        if (tooLarge || transfer->scratch.bytes[writeOkFlag] == 0 || target.getSize() > limit)
        {
            target.deleteFile();
            throw std::runtime_error("file from the pedal is larger than allowed: " + task.fileName);
        }
        if (state != CommandState::Completed)
            throw std::runtime_error("ERROR executing command : " + transfer->name + " - " +
                                     transfer->getStateName());

        CommandRequest done;
        done.commandId = updaterDone;
        executeAndWait(done);
    }
    catch (const std::exception& e)
    {
        debugLog("Device file dump failed: %s", e.what());
    }
}
