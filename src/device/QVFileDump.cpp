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

#include <fcntl.h>
#include <unistd.h>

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

/** A name from the pedal that can be a file of its own in a folder: no separators, not
    "." or "..", and no leading "~", which the framework would take for a home folder. */
bool isPlainDumpName(const std::string& name)
{
    if (name.empty() || name == "." || name == ".." || name.front() == '~')
        return false;
    for (const char c : name)
        if (c == '/' || c == '\\' || c == '\0')
            return false;
    return true;
}

/** Removes a symbolic link, dangling or not, so that nothing is written through it. */
bool removeLink(const juce::File& file)
{
    return !file.isSymbolicLink() || file.deleteFile();
}

/** Leaves an empty regular file at target, in a real folder below the dump folder:
    whatever stood there (an earlier dump, or a link into some other place) is gone. The
    dump folder itself is the user's choice and is taken as it is. */
bool prepareDumpFile(const juce::File& target, const juce::File& dumpFolder)
{
    const juce::File folder = target.getParentDirectory();
    if (folder != dumpFolder && !removeLink(folder))
        return false;
    if (!folder.createDirectory() || (folder != dumpFolder && folder.isSymbolicLink()))
        return false;
    if (!removeLink(target) || (target.exists() && !target.deleteFile()))
        return false;
    // Created here, exclusively and without following a link, so that a link placed in
    // the meantime makes the open fail rather than redirect the file.
    const int fd =
        ::open(target.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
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
    if (!isPlainDumpName(name))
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

void QV::noteDumpProblem(DumpProblem problem)
{
    DumpProblem expected = DumpProblem::none;
    deviceDumpProblem.compare_exchange_strong(expected, problem);
}

void QV::receiveDeviceFile(DeviceFileTask task)
{
    std::lock_guard<std::mutex> dumpGuard(deviceDumpLock);
    Command* transfer = commandManager.findCommand(QVCommandId::rewriteEffects);
    const auto fail = [this](const std::string& text)
    {
        reportError(text);
        throw std::runtime_error(text);
    };
    try
    {
        if (transfer == nullptr)
            fail("ERROR enqueuing: unknown command - " + std::to_string(QVCommandId::rewriteEffects));
        const juce::File target = getDeviceDumpTarget(task.fileName);
        if (target == juce::File())
            fail("Unusable file name from the pedal: " + task.fileName);
        if (!prepareDumpFile(target, getDeviceDumpFolder()))
            fail("Unable to prepare the file from the pedal: " + target.getFullPathName().toStdString());

        deviceDumpFile = target;
        deviceDumpProblem = DumpProblem::none;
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
        auto result = request.completion->getFuture();
        commandManager.enqueue(request);
        const int64_t limit = getDeviceDumpSizeLimit();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(dumpTimeoutMs);
        std::future_status status = std::future_status::timeout;
        while (status != std::future_status::ready && std::chrono::steady_clock::now() < deadline)
        {
            status = result.wait_for(std::chrono::milliseconds(sizeCheckMs));
            if (target.getSize() > limit && deviceDumpProblem.load() != DumpProblem::tooLarge)
            {
                noteDumpProblem(DumpProblem::tooLarge);
                if (commandManager.getCurrentCommand() == transfer)
                    commandManager.failCurrentCommand();
            }
        }
        // A transfer that never began must not begin once nobody waits for it.
        if (status != std::future_status::ready)
            request.completion->withdraw();
        const CommandState state = status == std::future_status::ready ? result.get() : CommandState::Timeout;
        const DumpProblem problem = deviceDumpProblem.load();

        // What arrived of a refused or failed transfer is incomplete and is not kept.
        if (problem != DumpProblem::none || state != CommandState::Completed)
            target.deleteFile();

        switch (problem)
        {
        case DumpProblem::tooLarge:
            fail("File from the pedal is larger than allowed: " + task.fileName);
            break;
        case DumpProblem::lengthPastEnd:
            fail("File from the pedal has a block longer than its data: " + task.fileName);
            break;
        case DumpProblem::cutChunk:
            fail("File from the pedal has a block cut short: " + task.fileName);
            break;
        case DumpProblem::notStored:
            // The pedal's part went through; only the local copy is lost.
            reportError("Unable to write the file from the pedal: " + target.getFullPathName().toStdString());
            break;
        case DumpProblem::none:
            break;
        }
        if (state != CommandState::Completed)
            fail("ERROR executing command : " + transfer->name + " - " + transfer->getStateName());

        CommandRequest done;
        done.commandId = updaterDone;
        executeAndWait(done);
    }
    catch (const std::exception& e)
    {
        debugLog("Device file dump failed: %s", e.what());
    }
}
