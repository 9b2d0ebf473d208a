// SPDX-License-Identifier: GPL-3.0-or-later
// What the pedal says without being asked (lock and mode changes, power-down, the
// preselected patch, impulse-response and rhythm figures), its impulse-response loads,
// and the files it hands over to the host through the host's rewrite answers.
#include "devicelink/DebugLog.h"
#include "simpedal/PedalWireCoding.h"
#include "simpedal/SimulatedPedal.h"

#include <algorithm>

namespace quorvel::simpedal
{
namespace
{
constexpr size_t irNameLength = 9;
// The limit is inclusive: a wave of exactly 81920 bytes is still accepted, and one more byte is
// refused.
constexpr size_t largestWave = 81920;
constexpr uint8_t statusInvalidIr = 14;
constexpr uint8_t statusIrTooLarge = 15;
constexpr uint8_t statusIllegalSize = 7;
// Counted in raw file bytes, before pack7 spreads them into 7-bit form, so a chunk message is
// longer than this.
constexpr size_t handOverChunk = 512;
constexpr uint32_t handOverHandle = 1;
constexpr size_t pedalNameLength = 12;

// A hand-over runs idle, offered, continued, then alternates between chunkSent and continued until
// the contents are used up, and ends with closeSent and idle. A refused open drops straight back
// to idle.
enum HandOverStage
{
    idle = 0,
    offered = 1,   ///< waiting for the host's data answer to the open
    continued = 2, ///< waiting for the host's status before the next chunk or the close
    chunkSent = 3, ///< waiting for the host's data answer to a chunk
    closeSent = 4  ///< waiting for the host's final status
};

// Expects a body without the SysEx start and end bytes; passing a message that already has them
// would double them.
std::vector<uint8_t> framed(std::vector<uint8_t> body)
{
    body.insert(body.begin(), 0xF0);
    body.push_back(0xF7);
    return body;
}

// The size test has to come first because the comparisons read up to byte 11. Only the two
// container tags are checked, not the audio format or the sizes in the header.
bool isWave(const std::vector<uint8_t>& data)
{
    return data.size() >= 12 && std::equal(data.begin(), data.begin() + 4, "RIFF") &&
           std::equal(data.begin() + 8, data.begin() + 12, "WAVE");
}
} // namespace

// Most events are sub-codes behind 0x64, but the two async mode changes are commands of their own
// and go without it. An event with no case here would go out as the bare three-byte header.
void SimulatedPedal::announce(PedalEvent event)
{
    std::vector<uint8_t> body{0x7D, 0x00, 0x6E};
    switch (event)
    {
    case PedalEvent::uiLocked:
        body.insert(body.end(), {0x64, 0x0E});
        break;
    case PedalEvent::uiUnlocked:
        body.insert(body.end(), {0x64, 0x0F});
        break;
    case PedalEvent::asyncModeEntered:
        body.push_back(0x52);
        break;
    case PedalEvent::asyncModeLeft:
        body.push_back(0x53);
        break;
    case PedalEvent::paramScanRequested:
        body.insert(body.end(), {0x64, 0x1C});
        break;
    case PedalEvent::tapModeEntered:
        body.insert(body.end(), {0x64, 0x24});
        break;
    case PedalEvent::tapModeLeft:
        body.insert(body.end(), {0x64, 0x25});
        break;
    case PedalEvent::reconnectRequested:
        body.insert(body.end(), {0x64, 0x2A});
        break;
    case PedalEvent::poweringDown:
        body.insert(body.end(), {0x64, 0x2C});
        break;
    case PedalEvent::updaterDone:
        body.insert(body.end(), {0x64, 0x2F});
        break;
    }
    sendUnsolicited(framed(body));
}

// Splits the flat number into group, bank and patch. With 50 patches per group and 10 per bank,
// 127 becomes group 2, bank 2, patch 7.
void SimulatedPedal::announcePreselectedPatch(int number)
{
    std::vector<uint8_t> body{0x7D, 0x00, 0x6E, 0x64, 0x26};
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The floor of 1 keeps a pedal configured without groups or banks from dividing by zero.
        const int perGroup = std::max<int>(1, config.patchesPerGroup);
        const int perBank = std::max<int>(1, config.patchesPerBank);
        appendUInt16L7(body, static_cast<uint32_t>(number / perGroup));
        appendUInt16L7(body, static_cast<uint32_t>((number % perGroup) / perBank));
        appendUInt16L7(body, static_cast<uint32_t>((number % perGroup) % perBank));
    }
    sendUnsolicited(framed(body));
}

void SimulatedPedal::announceImpulseResponses(bool advanced)
{
    std::vector<uint8_t> message;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The reply is sent as it is returned, without framed(), unlike the bodies built in the
        // other announcements.
        message = impulseResponseReply(advanced);
    }
    sendUnsolicited(message);
}

// Single bytes are masked to 7 bits because a set high bit would be read as a MIDI status byte
// inside the SysEx message; 0x85 goes out as 0x05.
void SimulatedPedal::announceRhythmLooperInfo(const std::array<uint8_t, 5>& bytes, uint8_t mode,
                                              uint16_t value, uint8_t last)
{
    std::vector<uint8_t> body{0x7D, 0x00, 0x6E, 0x64, 0x2B};
    for (uint8_t b : bytes)
        body.push_back(b & 0x7F);
    body.push_back(mode & 0x7F);
    appendUInt16L7(body, value);
    body.push_back(last & 0x7F);
    sendUnsolicited(framed(body));
}

// Sends only the offer. The chunks and the close follow from handleHandOverAnswer, one step per
// host answer. A new call discards whatever hand-over was still running.
void SimulatedPedal::handOverFile(const std::string& name, const std::vector<uint8_t>& contents,
                                  HandOverFault fault)
{
    std::vector<uint8_t> body{0x7D, 0x00, 0x6E, 0x60, 0x20};
    {
        std::lock_guard<std::mutex> lock(mutex);
        handOver = HandOver();
        handOver.contents = contents;
        handOver.fault = fault;
        // Set before the offer is sent, so that even an immediate answer finds the stage it needs.
        handOver.stage = offered;
        appendUInt32L7(body, static_cast<uint32_t>(contents.size()));
        appendUInt32L7(body, 0);
        appendFixedText(body, name, pedalNameLength);
    }
    sendUnsolicited(framed(body));
}

// Sum of the byte counts the host reported for its chunks. It stays readable after the transfer
// ends, until the next handOverFile.
uint32_t SimulatedPedal::getHandedOverAcknowledged() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return handOver.acknowledged;
}

// Advances the hand-over by one step and returns true if the message belonged to it; false leaves
// both the message and the stage untouched. It takes no lock itself, so the caller has to hold the
// mutex that guards handOver.
bool SimulatedPedal::handleHandOverAnswer(const std::vector<uint8_t>& body, Replies& replies)
{
    if (handOver.stage == idle || body.size() < 6)
        return false;
    const std::vector<uint8_t> continuation{0xF0, 0x7D, config.deviceNumber, 0x6E, 0x60, 0x05, 0x00, 0xF7};

    if (body[4] == 0x04)
    {
        // The host's data answer: to the open (0x20) or to a chunk (0x23, with the count
        // of bytes it kept).
        if (handOver.stage == offered && body[5] == 0x20)
        {
            // The answer to an open names what the host opened: the open kind 0x20, an
            // empty path (0 as UINT16_L7), the mode 4, a file id of 0 and five zero bytes.
            static const std::vector<uint8_t> openAnswer{0x20, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00,
                                                         0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
            // The length is compared first because std::equal reads all 15 expected bytes from
            // offset 5. Any difference ends the hand-over with an error status.
            if (body.size() != 5 + openAnswer.size() ||
                !std::equal(openAnswer.begin(), openAnswer.end(), body.begin() + 5))
            {
                handOver.stage = idle;
                replies.push_back(fsStatus(-1));
                return true;
            }
            handOver.stage = continued;
            replies.push_back(continuation);
            return true;
        }
        if (handOver.stage == chunkSent && body[5] == 0x23)
        {
            size_t pos = 10;
            uint32_t kept = 0;
            readUInt32L7(body, pos, kept);
            // Only recorded: the next chunk starts at handOver.sent, so a smaller count from the
            // host causes no resend.
            handOver.acknowledged += kept;
            handOver.stage = continued;
            replies.push_back(continuation);
            return true;
        }
        return false;
    }

    if (body[4] != 0x03)
        return false;
    if (handOver.stage == closeSent)
    {
        handOver.stage = idle;
        return true;
    }
    // A status that arrives while a data answer is still due is not consumed, and the hand-over
    // keeps waiting.
    if (handOver.stage != continued)
        return false;

    // 1200 bytes go out as 512, 512 and 176; the status after that finds sent equal to the size
    // and leads to the close. Empty contents go straight to the close.
    if (handOver.sent < handOver.contents.size())
    {
        const size_t n = std::min(handOverChunk, handOver.contents.size() - handOver.sent);
        const std::vector<uint8_t> chunk(
            handOver.contents.begin() + static_cast<std::ptrdiff_t>(handOver.sent),
            handOver.contents.begin() + static_cast<std::ptrdiff_t>(handOver.sent + n));
        std::vector<uint8_t> message{0xF0, 0x7D, 0x00, 0x6E, 0x60, 0x23};
        appendUInt32L7(message, handOverHandle);
        // A fault spoils the first chunk only; later ones are well formed.
        const HandOverFault fault = handOver.sent == 0 ? handOver.fault : HandOverFault::none;
        if (fault != HandOverFault::cutBeforeLength)
        {
            // For a full chunk the false length is 612, while the data and checksum still cover
            // the real 512 bytes.
            const uint32_t claimed = fault == HandOverFault::lengthPastEnd ? static_cast<uint32_t>(n + 100)
                                                                           : static_cast<uint32_t>(n);
            appendUInt32L7(message, claimed);
            const auto packed = pack7(chunk);
            message.insert(message.end(), packed.begin(), packed.end());
            // The checksum covers the raw bytes, not their packed form.
            appendUInt32L7(message, pedalCrc32(chunk));
        }
        message.push_back(0xF7);
        handOver.sent += n;
        handOver.stage = chunkSent;
        replies.push_back(message);
        return true;
    }

    std::vector<uint8_t> close{0xF0, 0x7D, 0x00, 0x6E, 0x60, 0x21};
    appendUInt32L7(close, handOverHandle);
    close.push_back(0xF7);
    handOver.stage = closeSent;
    replies.push_back(close);
    return true;
}

//==============================================================================
bool SimulatedPedal::handleImpulseResponseCommand(const std::vector<uint8_t>& body, Replies& replies)
{
    // 0x21 arms a load, and the naming command that follows then takes the transferred file.
    // Without it that command only renames the slot.
    if (body[4] == 0x21)
    {
        irLoadStarted = true;
        replies.push_back(generalStatus(0));
        return true;
    }

    // 7D 00 6E 64 27, the slot in two 7-bit groups, the 9-byte name.
    if (body.size() != 7 + irNameLength)
    {
        replies.push_back(generalStatus(statusIllegalSize));
        return true;
    }
    // Low group first: bytes 5 and 1 give slot 133.
    const int slot = body[5] + 128 * body[6];
    const bool load = irLoadStarted;
    // The arming is used up here, so a load refused below needs a new 0x21. A command of the wrong
    // size returned earlier and leaves it armed.
    irLoadStarted = false;
    if (slot >= static_cast<int>(irNames.size()))
    {
        replies.push_back(generalStatus(statusIllegalSize));
        return true;
    }
    if (load)
    {
        // The host must have transferred the wave under this name beforehand. A refused wave stays
        // in files.
        auto source = files.find("SOURCE.WAV");
        if (source == files.end() || !isWave(source->second))
        {
            replies.push_back(generalStatus(statusInvalidIr));
            return true;
        }
        if (source->second.size() > largestWave)
        {
            replies.push_back(generalStatus(statusIrTooLarge));
            return true;
        }
        irData[slot] = source->second;
        // Erased only after the copy, since erasing invalidates source.
        files.erase(source);
    }
    // Reached only once the load checks have passed, so a refused load changes neither name nor
    // data.
    irNames[static_cast<size_t>(slot)] = readFixedText(body, 7, irNameLength);
    replies.push_back(generalStatus(0));
    return true;
}

std::vector<std::string> SimulatedPedal::getImpulseResponseNames() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return irNames;
}

// Returns a copy, empty for a slot that was never loaded, even if it has been renamed.
std::vector<uint8_t> SimulatedPedal::getImpulseResponseData(int slot) const
{
    std::lock_guard<std::mutex> lock(mutex);
    auto it = irData.find(slot);
    return it == irData.end() ? std::vector<uint8_t>() : it->second;
}
} // namespace quorvel::simpedal
