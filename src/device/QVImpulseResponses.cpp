// SPDX-License-Identifier: GPL-3.0-or-later
// Loading wave files into the pedal's impulse-response slots and naming the slots.
#include "device/QV.h"

#include "device/DeviceRequest.h"
#include "device/EffectRegistry.h"
#include "device/QVCommandIds.h"
#include "devicelink/DebugLog.h"
#include "devicelink/NoAnswerError.h"
#include "devicelink/PedalGoneError.h"
#include "devicelink/PedalRefusedError.h"
#include "devicelink/Timing.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace
{
constexpr uint64_t startIrLoad = 0xF00021;
constexpr uint64_t analyzeIr = 0xF00027;
constexpr uint32_t firstImpulseResponseId = 0x1B000010;
constexpr size_t slotNameLength = 9;
// The pedal analyses the wave file before it answers: its answer may take this long.
constexpr int analyzeTimeoutMs = 30000;
constexpr int flushTimeoutMs = 10000;
/** The file-system write's scratch byte that its handler sets when the pedal had no room. */
constexpr size_t writeOutOfSpaceByte = 5;

using RenameFailure = QV::RenameFailure;

RenameFailure kindOf(const std::exception& failure)
{
    if (dynamic_cast<const PedalRefusedError*>(&failure) != nullptr)
        return RenameFailure::refused;
    if (dynamic_cast<const NoAnswerError*>(&failure) != nullptr)
        return RenameFailure::noAnswer;
    return RenameFailure::other;
}

/** The name as the pedal stores it: its first 9 bytes, each a 7-bit byte, because a
    byte with the top bit set would end the SysEx message it travels in. */
std::string pedalSlotName(const std::string& name)
{
    std::string cut = name.substr(0, std::min(name.size(), slotNameLength));
    for (char& c : cut)
        if ((static_cast<unsigned char>(c) & 0x80) != 0)
            c = '_';
    return cut;
}
} // namespace

bool QV::loadImpulseResponse(int slot, juce::File file, std::string name)
{
    ImpulseResponseFailure failure = ImpulseResponseFailure::none;
    return loadImpulseResponse(slot, std::move(file), std::move(name), failure);
}

bool QV::loadImpulseResponse(int slot, juce::File file, std::string name, ImpulseResponseFailure& failure,
                             bool* unconfirmed)
{
    failure = ImpulseResponseFailure::rejected;
    if (unconfirmed != nullptr)
        *unconfirmed = false;
    // The write's handler marks a "not enough space" status in its command, whether the
    // write then ends or fails.
    bool writing = false;
    const auto wroteOutOfSpace = [this]
    {
        const Command* write = commandManager.findCommand(QVCommandId::ffsWrite);
        return write != nullptr && write->scratch.bytes[writeOutOfSpaceByte] != 0;
    };
    try
    {
        CommandRequest start;
        start.commandId = startIrLoad;
        executeAndCheck(start); // a refused start would make the analysis a mere rename

        std::unique_ptr<juce::FileInputStream> stream(file.createInputStream());
        if (stream == nullptr || !stream->openedOk())
            return false;

        auto block = std::make_unique<juce::MemoryBlock>();
        // The pedal's buffer for one impulse response: anything longer is cut, not refused
        // (the page tells the user).
        const int64_t wanted =
            std::min<int64_t>(std::max<int64_t>(stream->getTotalLength(), 0), largestImpulseResponseBytes);
        if (wanted > 0)
            stream->readIntoMemoryBlock(*block, static_cast<ssize_t>(wanted));
        if (block->getSize() == 0)
        {
            debugLog("%s",
                     ("Error: Unable to read IR file [" + file.getFileName().toStdString() + "] into memory")
                         .c_str());
            return false;
        }

        // A full file system must be told as such: the analysis after it would only find
        // no wave file and call the data invalid.
        writing = true;
        writeDeviceFile("SOURCE.WAV", true, block.release(), 0);
        if (wroteOutOfSpace())
        {
            failure = ImpulseResponseFailure::pedalFull;
            reportError("ERROR impulse response load: the pedal's file system is full");
            return false;
        }
        writing = false;
        const RenameFailure renameFailure =
            nameImpulseResponseSlot(static_cast<uint16_t>(slot & 0xFFFF), name);
        if (renameFailure == RenameFailure::none)
        {
            failure = ImpulseResponseFailure::none;
            return true;
        }
        // The wave file is on the pedal; unless the pedal refused it, it may have taken
        // it into the slot before it went or fell silent.
        if (unconfirmed != nullptr)
            *unconfirmed = renameFailure != RenameFailure::refused;
        if (arePedalPortsGone())
            failure = ImpulseResponseFailure::pedalGone;
        else if (renameFailure == RenameFailure::noAnswer)
        {
            failure = ImpulseResponseFailure::noAnswer;
            // Only the pedal knows whether the slot took the wave: once it answers again,
            // its own list is what the page shows, not the names from before the load.
            try
            {
                requestImpulseResponseSlots();
            }
            catch (const std::exception& e)
            {
                debugLog("Impulse response list not read again after the load: %s", e.what());
            }
        }
        return false;
    }
    catch (const std::exception& e)
    {
        // The list the page shows the user: it must say why the slot did not change.
        const bool gone = isPedalGone(e);
        if (writing && !gone && wroteOutOfSpace())
        {
            failure = ImpulseResponseFailure::pedalFull;
            reportError("ERROR impulse response load: the pedal's file system is full");
            return false;
        }
        if (gone)
            failure = ImpulseResponseFailure::pedalGone;
        else if (kindOf(e) == RenameFailure::noAnswer)
            failure = ImpulseResponseFailure::noAnswer;
        reportError(gone ? "ERROR impulse response load: the pedal was disconnected"
                         : std::string("ERROR impulse response load: ") + e.what());
        return false;
    }
}

void QV::requestImpulseResponseSlots()
{
    const bool oldIrInfo = deviceVersion.modelId == irInfoModelA || deviceVersion.modelId == irInfoModelB;
    executeAndWait(makeRequest(oldIrInfo ? QVCommandId::irInfoRequest : QVCommandId::advancedIrInfoRequest));
}

PedalOutcome QV::renameImpulseResponse(uint16_t slot, std::string name)
{
    try
    {
        sendImpulseResponseName(slot, name);
        return PedalOutcome::done();
    }
    catch (const std::exception& e)
    {
        debugLog("Impulse response rename failed: %s", e.what());
        const PedalOutcome outcome = outcomeOf(e);
        // Only the pedal knows whether it took the name: its own list is what the page shows.
        if (outcome.kind == PedalOutcome::Kind::notAnswered)
        {
            try
            {
                requestImpulseResponseSlots();
            }
            catch (const std::exception& again)
            {
                debugLog("Impulse response list not read again after the rename: %s", again.what());
            }
        }
        return outcome;
    }
}

QV::RenameFailure QV::nameImpulseResponseSlot(uint16_t slot, std::string name)
{
    try
    {
        sendImpulseResponseName(slot, name);
        return RenameFailure::none;
    }
    catch (const std::exception& e)
    {
        debugLog("Impulse response rename failed: %s", e.what());
        return kindOf(e);
    }
}

void QV::sendImpulseResponseName(uint16_t slot, const std::string& name)
{
    const std::string cut = pedalSlotName(name);

    CommandRequest analyze;
    analyze.commandId = analyzeIr;
    analyze.timeoutMs = quorvel::scaledPedalWorkMs(analyzeTimeoutMs);
    analyze.data.push_back(static_cast<uint8_t>(slot & 0x7F));
    analyze.data.push_back(static_cast<uint8_t>((slot >> 7) & 0x7F));
    for (size_t i = 0; i < slotNameLength; ++i)
        analyze.data.push_back(i < cut.size() ? static_cast<uint8_t>(cut[i]) : 0);
    executeAndCheck(analyze);

    {
        std::lock_guard<std::mutex> guard(listenerDataLock);
        if (slot < irSlots.size())
            irSlots[slot].name = cut;
    }
    {
        std::lock_guard<std::mutex> guard(EffectRegistry::getMutex());
        if (EffectRecord* record = effects.findLocal(firstImpulseResponseId + slot))
            record->name = cut;
    }

    CommandRequest flush;
    flush.commandId = QVCommandId::ffsFlush;
    flush.timeoutMs = flushTimeoutMs;
    try
    {
        executeAndWait(flush);
    }
    catch (const PedalGoneError&)
    {
        throw;
    }
    catch (const std::exception& e)
    {
        // The slot has its new name; only whether the pedal stored it for its next start
        // is not known, which no refusal of the flush makes a "not renamed".
        throw NoAnswerError(e.what());
    }
}
