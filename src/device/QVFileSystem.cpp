// SPDX-License-Identifier: GPL-3.0-or-later
// The pedal's flash file system: status checks, reads, writes and the pedal's own
// file transfers to the program.
#include "device/QV.h"
#include "device/TransferWatch.h"

#include "device/PatchData.h"
#include "device/QVCommandIds.h"
#include "devicelink/DebugLog.h"
#include "devicelink/FsRespondence.h"
#include "devicelink/NoAnswerError.h"
#include "devicelink/PedalGoneError.h"
#include "devicelink/SevenBit.h"
#include "devicelink/SysExTemplates.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace
{
constexpr size_t fileNameLength = 13;
constexpr uint32_t chunkLength = 760;
constexpr int defaultWriteTimeoutMs = 10000;
constexpr int32_t statusNotEnoughSpace = -4;
constexpr int32_t statusNotFound = -6;

// Template numbers of the file-system messages.
constexpr size_t fsContinuation = 16;
constexpr size_t fsStatus = 17;
constexpr size_t fsData = 18;
constexpr size_t fsChunk = 27;
constexpr size_t fsClose = 28;

/** Bytes of a UINT32_L7 field. */
constexpr size_t uint32FieldLength = 5;

// Scratch byte 5 flags a transfer.
constexpr size_t flagByte = 5;
constexpr int removeTimeoutMs = 5000;

/** The reply a command matched last, or null before any. */
const SysExMessage* lastReply(const Command& command)
{
    if (command.responseIndex <= 0 || command.responseIndex > static_cast<int>(command.responses.size()))
        return nullptr;
    return &command.responses[static_cast<size_t>(command.responseIndex - 1)];
}

bool isExactTemplate(const SysExMessage& reply, size_t index)
{
    const SysExMessage& pattern = SysExTemplates[index];
    return reply.templateLength == pattern.templateLength && reply.hasSamePattern(pattern);
}

void appendUint32L7(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 0; shift < 35; shift += 7)
        out.push_back(static_cast<uint8_t>((value >> shift) & 0x7F));
}

void appendUint16L7(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(static_cast<uint8_t>(value & 0x7F));
    out.push_back(static_cast<uint8_t>((value >> 7) & 0x7F));
}

/** A pedal file name: 13 bytes, cut or zero-padded. */
std::vector<uint8_t> fileNameBytes(const std::string& name)
{
    std::vector<uint8_t> bytes(fileNameLength, 0);
    std::copy_n(name.begin(), std::min(name.size(), fileNameLength), bytes.begin());
    return bytes;
}

void requireBytes(const SysExMessage& reply, uint32_t pos, uint32_t width)
{
    if (static_cast<size_t>(pos) + width > reply.bytes.size())
        throw std::runtime_error(
            "ERROR: Fetching DATA from message at pos: " + std::to_string(static_cast<size_t>(pos) + width) +
            ", data size: " + std::to_string(reply.bytes.size()));
}

/** Packed bytes that decode to n bytes: one header byte per group of seven. */
size_t packedLengthFor(size_t n)
{
    return n + (n + 6) / 7;
}

/** Ends a transfer as failed. Its remaining steps are not sent: the pedal would answer
    them, and those answers would reach whichever command runs next. */
void failTransfer(Command& command)
{
    command.sendIndex = static_cast<int32_t>(command.requests.size());
    command.fail();
}

/** Lets go of the bytes of a write; an owned block is freed with the last reference. */
void releaseOwnedBlock(Command& command)
{
    command.request.rawParams[0] = 0;
    command.request.dataBlock.reset();
}
} // namespace

bool QV::checkFsStatusReply(Command& command, int32_t* status)
{
    const SysExMessage* reply = lastReply(command);
    if (reply == nullptr || !isExactTemplate(*reply, fsStatus))
        return false;

    FsRespondence parser(*reply);
    const int code = parser.getStatusCode();
    if (status != nullptr)
        *status = code;
    if (code != 0)
    {
        debugLog("ERROR in command : %s - %s", command.name.c_str(), parser.getStatusText().c_str());
        if (status == nullptr)
            failTransfer(command);
    }
    return true;
}

bool QV::handleFileSystemCommand(Command& command, bool responseArrived)
{
    if (!responseArrived)
        return false;
    const SysExMessage* reply = lastReply(command);
    if (reply == nullptr)
        return false;

    switch (command.id)
    {
    case QVCommandId::ffsWrite:
        return handleFsWrite(command);
    case QVCommandId::rewriteEffects:
        return handleRewriteEffects(command);
    case QVCommandId::ffsRead:
        if (checkFsStatusReply(command))
            return true;
        return handleFsRead(command);
    case QVCommandId::ffsFind:
    {
        // A file that is not there is an answer of its own: the caller may tell it apart.
        int32_t status = 0;
        if (!checkFsStatusReply(command, &status))
            break;
        if (status != 0)
        {
            command.scratch.number = status; // in place of the size the data reply carries
            failTransfer(command);
        }
        return true;
    }
    default:
        break;
    }

    if (checkFsStatusReply(command))
        return true;
    if (command.state.load() != CommandState::Processing || !isExactTemplate(*reply, fsData))
        return true;

    uint32_t pos = static_cast<uint32_t>(reply->getPayloadPosition());
    switch (command.id)
    {
    case QVCommandId::ffsInfoRead:
        reply->fetch_UINT16_L7(pos);
        for (int i = 0; i < 4; ++i)
            reply->fetch_UINT16_L7(pos);
        break;
    case QVCommandId::ffsGetDescriptor:
        reply->fetch_UINT16_L7(pos);
        requireBytes(*reply, pos, 4);
        pos += 4;
        for (int i = 0; i < 3; ++i)
            reply->fetch_UINT32_L7(pos);
        break;
    case QVCommandId::ffsSpace:
        reply->fetch_UINT16_L7(pos);
        fsTotalBytes = reply->fetch_UINT32_L7(pos);
        fsFreeBytes = reply->fetch_UINT32_L7(pos);
        break;
    case QVCommandId::ffsFind:
        requireBytes(*reply, pos, 6);
        pos += 6;
        command.scratch.text = reply->fetch_STRING(pos, static_cast<uint32_t>(fileNameLength));
        requireBytes(*reply, pos, 2);
        pos += 2;
        command.scratch.number = static_cast<int32_t>(reply->fetch_UINT32_L7(pos));
        break;
    default:
        break;
    }
    return true;
}

bool QV::handleFsRead(Command& command)
{
    const SysExMessage& reply = *lastReply(command);
    if (!isExactTemplate(reply, fsData))
        return true;

    auto& scratch = command.scratch;
    uint32_t pos = static_cast<uint32_t>(reply.getPayloadPosition());
    reply.fetch_UINT16_L7(pos);

    if (reply.bytes.size() > 5 && reply.bytes[5] == 0x20)
    {
        // The open reply carries the handle that the read and the close name.
        requireBytes(reply, pos, 5);
        for (size_t i = 0; i < 5; ++i)
        {
            scratch.bytes[i] = reply.bytes[pos + i];
            command.request.rawParams[i] = reply.bytes[pos + i];
        }
        const uint8_t length[5] = {0x78, 0x05, 0x00, 0x00, 0x00};
        std::copy(length, length + 5, command.request.rawParams + 5);
        command.request.parameter.clear();
        command.request.data.clear();
        return true;
    }

    if (scratch.bytes[flagByte] == 0)
    {
        reply.fetch_UINT32_L7(pos);
        scratch.bytes[flagByte] = 1;
        --command.responseIndex;
        return true;
    }

    const size_t end = reply.bytes.size() >= 5 ? reply.bytes.size() - 5 : 0;
    if (pos < end)
    {
        std::vector<uint8_t> decoded(end - pos);
        const int n = unpack7Bit(decoded.data(), reply.bytes.data() + pos, end - pos);
        // Never keep more than the file size the find reported.
        size_t keep = static_cast<size_t>(std::max(n, 0));
        if (scratch.number > 0)
            keep = std::min(keep, static_cast<size_t>(std::max(0, scratch.number - scratch.progress)));
        scratch.buffer.append(decoded.data(), keep);
        scratch.progress += static_cast<int32_t>(keep);
        if (keep == 0 && n <= 0)
            scratch.progress = std::max(scratch.progress, scratch.number); // nothing more will come
    }
    else
    {
        scratch.progress = std::max(scratch.progress, scratch.number);
    }
    scratch.bytes[flagByte] = 0;
    --command.responseIndex;
    command.sendIndex -= scratch.progress < scratch.number ? 2 : 1;
    return true;
}

bool QV::handleFsWrite(Command& command)
{
    auto& request = command.request;
    auto& scratch = command.scratch;

    if (scratch.bytes[flagByte] != 0)
    {
        releaseOwnedBlock(command);
        failTransfer(command);
        return true;
    }

    const size_t total = request.dataBlock != nullptr ? request.dataBlock->getSize() : 0;
    const bool ended = command.state.load() != CommandState::Processing;

    int32_t status = 0;
    if (checkFsStatusReply(command, &status))
    {
        if (status == statusNotEnoughSpace)
        {
            callAsync([](QuorvelDeviceDelegate*& listener) { listener->effectStorageChecked(false); });
            scratch.bytes[flagByte] = 1;
            releaseOwnedBlock(command);
            // A firmware file the pedal installs once it is closed: what arrived of it
            // is removed unclosed instead (by the writer), like any unfinished write.
            if (getState() == DeviceState::UpdatingFirmware)
            {
                failTransfer(command);
                return true;
            }
            command.responseIndex = 4;
            command.sendIndex = 4;
        }
        else if (status != 0)
        {
            // Any other failed status fails the write too. What the pedal holds is not the
            // whole file, and a close would hand it over as complete: the transfer ends
            // here, and the writer removes the file.
            releaseOwnedBlock(command);
            failTransfer(command);
            return true;
        }
        else if (command.responseIndex == 2 && total == 0)
        {
            // An empty file: the open is followed by the close, without a chunk.
            command.responseIndex = 4;
            command.sendIndex = 4;
        }
        else if (command.responseIndex == 4 && static_cast<size_t>(request.size) <= total)
        {
            command.sendIndex -= 2;
            command.responseIndex = 2;
        }
        if (ended)
            releaseOwnedBlock(command);
        return true;
    }

    if (ended)
    {
        releaseOwnedBlock(command);
        return true;
    }

    const SysExMessage& reply = *lastReply(command);
    if (!isExactTemplate(reply, fsData))
        return true;

    uint32_t pos = static_cast<uint32_t>(reply.getPayloadPosition());
    reply.fetch_UINT16_L7(pos);
    if (reply.bytes.size() > 5 && reply.bytes[5] == 0x20)
    {
        requireBytes(reply, pos, 5);
        for (size_t i = 0; i < 5; ++i)
            scratch.bytes[i] = reply.bytes[pos + i];
        // The close takes its handle from the front of the data.
        request.data.assign(scratch.bytes.begin(), scratch.bytes.begin() + 5);
    }

    const size_t sent = static_cast<size_t>(std::max(request.size, 0));
    if (sent < total)
    {
        const size_t n = std::min(total - sent, static_cast<size_t>(chunkLength));
        juce::MemoryBlock packed;
        uint32_t crc = 0;
        packTransferBlock(static_cast<const uint8_t*>(request.dataBlock->getData()) + sent, n, packed, crc);

        std::vector<uint8_t> data(scratch.bytes.begin(), scratch.bytes.begin() + 5);
        appendUint32L7(data, static_cast<uint32_t>(n));
        const auto* p = static_cast<const uint8_t*>(packed.getData());
        data.insert(data.end(), p, p + packed.getSize());
        appendUint32L7(data, crc);
        request.data = std::move(data);
        request.size = static_cast<int32_t>(sent + n);
    }
    else
    {
        request.size = static_cast<int32_t>(sent + 1);
        if (getState() == DeviceState::UpdatingFirmware)
        {
            // The close goes out: from here on the pedal may install what it holds.
            std::lock_guard<std::mutex> guard(firmwareProgressLock);
            firmwareHandedOver = true;
        }
    }

    if (getState() == DeviceState::UpdatingFirmware && total > 0)
    {
        // The closing step counts one past the data; progress never goes beyond whole.
        // Each block the pedal took is a step the update's no-progress watch sees.
        const float progress = std::min(1.0f, static_cast<float>(request.size) / static_cast<float>(total));
        announceFirmwareProgress(QuorvelDeviceDelegate::firmwareWriting, progress);
    }
    return true;
}

bool QV::handleRewriteEffects(Command& command)
{
    const SysExMessage& reply = *lastReply(command);
    auto& scratch = command.scratch;
    auto& request = command.request;

    if (isExactTemplate(reply, fsChunk))
    {
        // A refused block is acknowledged with 0 bytes; the pedal then closes and is told
        // -1, and the task reports the first problem that was noted.
        uint32_t pos = static_cast<uint32_t>(reply.getPayloadPosition());
        uint32_t n = 0;
        bool stored = false;
        if (static_cast<size_t>(pos) + 2 * uint32FieldLength > reply.bytes.size())
        {
            noteDumpProblem(DumpProblem::cutChunk);
        }
        else
        {
            reply.fetch_UINT32_L7(pos);
            n = reply.fetch_UINT32_L7(pos);
            const size_t available = reply.bytes.size() - static_cast<size_t>(pos);
            // The length comes from the pedal: it must fit the packed data that came with it.
            if (packedLengthFor(n) > available)
            {
                noteDumpProblem(DumpProblem::lengthPastEnd);
            }
            else if (scratch.file == nullptr)
            {
                noteDumpProblem(DumpProblem::notStored);
            }
            else if (scratch.bytes[flagByte] != 0)
            {
                std::vector<uint8_t> decoded(n);
                unpack7BitExact(decoded.data(), reply.bytes.data() + pos, n);
                // A file from the pedal never grows past the dump size limit.
                if (scratch.file->getSize() + static_cast<int64_t>(n) > getDeviceDumpSizeLimit())
                    noteDumpProblem(DumpProblem::tooLarge);
                else if (!scratch.file->appendData(decoded.data(), decoded.size()))
                    noteDumpProblem(DumpProblem::notStored);
                else
                    stored = true;
            }
        }
        if (!stored)
            scratch.bytes[flagByte] = 0;

        command.sendIndex = 2;
        std::vector<uint8_t> data{0x23};
        appendUint16L7(data, 0);
        appendUint16L7(data, 4);
        appendUint32L7(data, scratch.bytes[flagByte] != 0 ? n : 0);
        appendUint32L7(data, 0);
        request.data = std::move(data);
    }
    else if (isExactTemplate(reply, fsContinuation))
    {
        request.data.clear();
        appendUint32L7(request.data, 0);
        if (command.sendIndex > 1)
            command.responseIndex = 1;
    }
    else if (isExactTemplate(reply, fsClose))
    {
        request.data.clear();
        appendUint32L7(request.data, scratch.bytes[flagByte] != 0 ? 0u : 0xFFFFFFFFu);
    }
    return true;
}

//==============================================================================
Command& QV::writeDeviceFile(std::string name, bool ownsData, juce::MemoryBlock* data, int timeoutMs)
{
    std::shared_ptr<const juce::MemoryBlock> block;
    if (ownsData)
        block.reset(data);
    else if (data != nullptr)
        block = std::shared_ptr<const juce::MemoryBlock>(data, [](const juce::MemoryBlock*) {});
    const size_t total = block != nullptr ? block->getSize() : 0;
    const int timeout = timeoutMs == 0 ? defaultWriteTimeoutMs : timeoutMs;

    CommandRequest unlink;
    unlink.commandId = QVCommandId::ffsUnlink;
    unlink.parameter = name.substr(0, std::min(name.size(), fileNameLength));
    executeAndWait(unlink);

    Command* command = commandManager.findCommand(QVCommandId::ffsWrite);
    if (command == nullptr)
        throw std::runtime_error("ERROR enqueuing: unknown command - " +
                                 std::to_string(QVCommandId::ffsWrite));

    command->request.dataBlock = block;
    command->request.rawParams[0] = ownsData ? 1 : 0;
    command->request.size = 0;
    command->request.data.clear();
    command->scratch.bytes[flagByte] = 0;

    CommandRequest write;
    write.commandId = QVCommandId::ffsWrite;
    write.timeoutMs = timeout;
    write.data.push_back(1);
    const auto nameBytes = fileNameBytes(name);
    write.data.insert(write.data.end(), nameBytes.begin(), nameBytes.end());

    // Whatever the outcome, the command keeps no reference to the caller's bytes.
    struct Release
    {
        Command& command;
        ~Release() { releaseOwnedBlock(command); }
    } release{*command};
    block.reset();
    // A pedal unplugged during the write fails it at once instead of after the time-out.
    TransferWatch watch(*this);
    try
    {
        return executeAndWait(write);
    }
    catch (const std::exception& e)
    {
        // A close that went out unanswered handed over the whole file: the pedal may be
        // taking it in (a firmware file is installed once closed), and removing it now
        // could cut that short. Only what is not whole is removed.
        const bool closeUnanswered = total > 0 &&
                                     static_cast<size_t>(std::max(command->request.size, 0)) > total &&
                                     dynamic_cast<const NoAnswerError*>(&e) != nullptr;
        if (closeUnanswered)
            releaseOwnedBlock(*command);
        else
            removeUnfinishedWrite(*command, name);
        const std::string finding = watch.getFinding();
        if (finding.empty())
            throw;
        // The watch here looks at the ports only: what it found is that the pedal went.
        const std::string text = "ERROR writing " + name + ": " + finding;
        reportError(text);
        throw PedalGoneError(text);
    }
}

void QV::removeUnfinishedWrite(Command& write, const std::string& name)
{
    // A write that failed (a refused block, no progress, its time-out) stops where it
    // was. What the pedal holds of it is not the whole file, and closing it would tell
    // the pedal it is: it is removed instead, open or not, so that nothing can finish it.
    // A file system that cannot remove an open file keeps it open and unfinished, and the
    // next write of that name starts with its removal as always. The queue has finished
    // the write, so its scratch values are no longer changing.
    releaseOwnedBlock(write);
    if (arePedalPortsGone())
        return; // nobody left to ask
    try
    {
        if (!removeDeviceFile(name))
            debugLog("Error: unable to remove [%s] after a failed write", name.c_str());
    }
    catch (const std::exception& e)
    {
        debugLog("Error: unable to remove [%s] after a failed write: %s", name.c_str(), e.what());
    }
}

bool QV::removeDeviceFile(const std::string& name)
{
    CommandRequest unlink;
    unlink.commandId = QVCommandId::ffsUnlink;
    unlink.parameter = name.substr(0, std::min(name.size(), fileNameLength));
    unlink.timeoutMs = removeTimeoutMs;
    try
    {
        // The removal's status comes as its answer: only "done" or "not found" say it is gone.
        int32_t status = 0;
        Command& removed = executeAndWait(unlink);
        return !checkFsStatusReply(removed, &status) || status == 0 || status == statusNotFound;
    }
    catch (const PedalGoneError&)
    {
        throw;
    }
    catch (const std::exception& e)
    {
        // Read once the removal has ended: the queue no longer changes its replies.
        const Command* command = commandManager.findCommand(QVCommandId::ffsUnlink);
        const SysExMessage* reply = command != nullptr ? lastReply(*command) : nullptr;
        if (dynamic_cast<const NoAnswerError*>(&e) == nullptr && reply != nullptr &&
            isExactTemplate(*reply, fsStatus) && FsRespondence(*reply).getStatusCode() == statusNotFound)
            return true;
        debugLog("Removing [%s] failed: %s", name.c_str(), e.what());
        return false;
    }
}

bool QV::lastWriteFoundNoRoom()
{
    // Read once the write has ended: the queue no longer changes its scratch values.
    Command* write = commandManager.findCommand(QVCommandId::ffsWrite);
    return write != nullptr && write->scratch.bytes[flagByte] != 0;
}

bool QV::copyFileToDevice(std::string name, std::string localPath, int timeoutMs, bool* localFileFailed)
{
    if (localFileFailed != nullptr)
        *localFileFailed = false;
    const juce::File file(juce::String(localPath.c_str()));
    std::unique_ptr<juce::FileInputStream> stream(file.createInputStream());
    if (file.isDirectory() || stream == nullptr || !stream->openedOk())
    {
        debugLog("Error: Invalid file - %s", localPath.c_str());
        if (localFileFailed != nullptr)
            *localFileFailed = true;
        return false;
    }

    auto block = std::make_unique<juce::MemoryBlock>();
    const auto size = stream->getTotalLength();
    if (size < 0 || stream->readIntoMemoryBlock(*block) != static_cast<size_t>(size))
    {
        debugLog("Error: Unable to read file into memory - %s", localPath.c_str());
        if (localFileFailed != nullptr)
            *localFileFailed = true;
        return false;
    }

    // A write that throws has already removed what the pedal kept of it (writeDeviceFile).
    Command& command = writeDeviceFile(name, true, block.release(), timeoutMs);
    if (command.scratch.bytes[flagByte] == 0)
        return true;

    CommandRequest unlink;
    unlink.commandId = QVCommandId::ffsUnlink;
    unlink.parameter = name.substr(0, std::min(name.size(), fileNameLength));
    executeAndWait(unlink);
    debugLog("Error: unable to write [%s], out of space", name.c_str());
    return false;
}
