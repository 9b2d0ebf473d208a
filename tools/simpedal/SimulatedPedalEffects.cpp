// SPDX-License-Identifier: GPL-3.0-or-later
// The pedal's FX family: product figures, module parameter tables, global settings, the
// edit buffer, versions, song names, impulse-response slots and the small mode switches.
#include "devicelink/DebugLog.h"
#include "simpedal/PedalPatchBuilder.h"
#include "simpedal/PedalWireCoding.h"
#include "simpedal/SimulatedPedal.h"

#include <algorithm>

namespace quorvel::simpedal
{
namespace
{
// Answers the FX family of requests. handleFxCommand picks the case by the byte at index 4 and
// appends the answers to replies, building them in place or through the reply methods above it.
// The module scan keeps its place in paramInfoCursor: 0x04 rewinds it, and each 0x05 then takes
// the next module until an end message comes. Storing and deleting patches write to slots, and the
// global data comes from the settings map. Single values are cut to seven bits, since data bytes
// inside a MIDI system exclusive message must stay below 0x80.
uint8_t low7(int value)
{
    return static_cast<uint8_t>(value & 0x7F);
}
} // namespace

// Starts from an empty map, so settings added later by edits are gone after this call.
void SimulatedPedal::buildDefaultSettings()
{
    settings.clear();
    settings[2] = 120; // tempo
    settings[10] = 1;
    settings[11] = 0;
    settings[12] = 0;
    settings[13] = 0; // tuner type: chromatic, as a pedal leaves the factory
    settings[14] = 0;
    settings[15] = 1;
    for (int n : {16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 40, 41, 50, 54, 70, 90, 91, 93, 94, 95, 97})
        settings[n] = 0;
    for (int n : {30, 31, 51, 52, 53, 55, 56, 92, 96})
        settings[n] = 0;
    // Settings 21 and 40 are also in the zeroing list above, so their defaults have to be set
    // after it.
    settings[21] = 3;
    settings[40] = 10;
    colorTuner = config.isNewerGeneration();
}

std::vector<uint8_t> SimulatedPedal::productInfoReply() const
{
    auto reply = numberedHeader(0x64);
    reply.push_back(0x10);
    appendUInt16L7(reply, config.processingCapacity);
    reply.push_back(0);
    reply.push_back(config.footswitchWindowSize & 0x7F);
    reply.push_back(config.instrumentKind & 0x7F);
    reply.push_back(0xF7);
    return reply;
}

std::vector<uint8_t> SimulatedPedal::globalDataReply() const
{
    // Looks up with find because operator[] would insert and cannot be used in a const method; a
    // setting that was never stored reads as 0.
    const auto value = [this](int n)
    {
        auto it = settings.find(n);
        return it == settings.end() ? 0 : it->second;
    };
    auto reply = numberedHeader(0x64);
    reply.push_back(0x09);
    // Sent as a wider number because a tempo above 127 does not fit one seven-bit byte.
    appendUInt16L7(reply, static_cast<uint32_t>(value(2)));
    // The reply carries no setting numbers, so the order of these lists is the format; adding or
    // swapping an entry shifts what the host reads.
    for (int n : {10, 11, 12, 13, 14, 15, 16, 17, 18, 19})
        reply.push_back(low7(value(n)));
    // Only the newer pedals have the extended block.
    if (config.isNewerGeneration())
    {
        for (int n : {20, 21, 22, 23, 24, 25, 30, 31, 40, 41, 50, 51, 52, 53, 54, 55, 56, 70})
            reply.push_back(low7(value(n)));
        for (int i = 0; i < 4; ++i)
            reply.push_back(0);
        reply.push_back(colorTuner ? 1 : 0);
        for (int n : {90, 91, 92, 93, 94, 95, 96, 97})
            reply.push_back(low7(value(n)));
    }
    reply.push_back(0xF7);
    return reply;
}

void SimulatedPedal::nextParamInfoReply(Replies& replies)
{
    auto reply = numberedHeader(0x64);
    // At the end the cursor stays put, so further requests get the same end message (0x07) until
    // 0x04 rewinds the scan.
    if (paramInfoCursor >= modules.size())
    {
        reply.push_back(0x07);
        reply.push_back(0xF7);
        replies.push_back(reply);
        return;
    }
    const auto& module = modules[paramInfoCursor++];
    reply.push_back(0x06);
    appendFixedText(reply, module.fileName, 14);
    for (uint8_t b : module.header)
        reply.push_back(b & 0x7F);
    reply.push_back(module.paramByte & 0x7F);
    // The first group describes the module as a whole; the parameters follow.
    for (int i = 0; i < 11; ++i)
        reply.push_back(0);
    for (const auto& param : module.params)
    {
        appendUInt16L7(reply, param.maxValue);
        appendUInt16L7(reply, param.secondValue);
        appendUInt16L7(reply, param.thirdValue);
        appendUInt32L7(reply, param.flags);
    }
    reply.push_back(0xF7);
    replies.push_back(reply);
}

std::vector<uint8_t> SimulatedPedal::impulseResponseReply(bool advanced) const
{
    // Sets the most slots the reply can cover, 32 per word: 16 words give 512 and 7 give 224.
    // Names beyond that are left out.
    const size_t words = advanced ? 16 : 7;
    const size_t count = std::min(irNames.size(), words * 32);
    auto reply = deviceHeader(0x64);
    reply.push_back(advanced ? 0x43 : 0x1B);
    reply.push_back(1);
    // The count goes out low seven bits first: 300 is sent as 44 and 2, since 2 * 128 + 44 = 300.
    reply.push_back(low7(static_cast<int>(count)));
    reply.push_back(low7(static_cast<int>(count >> 7)));
    appendUInt16L7(reply, static_cast<uint32_t>(config.factoryIrCount));
    for (size_t w = 0; w < words; ++w)
    {
        // One bit per slot, set when the slot has a name: slot 33 is bit 1 of word 1. Words past
        // count are still sent, as zero, so the block keeps its length.
        uint32_t mask = 0;
        for (size_t i = 0; i < 32 && w * 32 + i < count; ++i)
            if (!irNames[w * 32 + i].empty())
                mask |= 1u << i;
        appendUInt32L7(reply, mask);
    }
    // Empty slots get a text field too, so a name's place follows from its slot number.
    for (size_t i = 0; i < count; ++i)
        appendFixedText(reply, irNames[i], 9);
    reply.push_back(0xF7);
    return reply;
}

// Replies with the names first to last, both included. A last past the end is cut to the final
// song, while a first past the end gives a reply without names.
std::vector<uint8_t> SimulatedPedal::songListReply(uint32_t first, uint32_t last) const
{
    auto reply = deviceHeader(0x64);
    reply.push_back(0x19);
    reply.push_back(1);
    if (songNames.empty() || first >= songNames.size())
    {
        // first above last: no names
        appendUInt16L7(reply, first + 1);
        appendUInt16L7(reply, first);
        reply.push_back(config.songNameLength);
    }
    else
    {
        // The list is not empty here, so size() - 1 cannot wrap around.
        last = std::min<uint32_t>(last, static_cast<uint32_t>(songNames.size() - 1));
        appendUInt16L7(reply, first);
        appendUInt16L7(reply, last);
        reply.push_back(config.songNameLength);
        for (uint32_t n = first; n <= last; ++n)
            appendFixedText(reply, songNames[n], config.songNameLength);
    }
    reply.push_back(0xF7);
    return reply;
}

// Returns false for a body that is too short, an unknown command or arguments that cannot be read.
// A readable patch number out of range counts as handled and is answered with status 10.
bool SimulatedPedal::handleFxCommand(const std::vector<uint8_t>& body, Replies& replies)
{
    if (body.size() < 5)
        return false;
    const uint8_t sub = body[4];
    // Bytes after the command byte; the store and delete commands require exactly six, which hold
    // the patch address.
    const size_t extra = body.size() - 5;
    size_t pos = 5;
    switch (sub)
    {
    case 0x11:
        replies.push_back(productInfoReply());
        return true;
    case 0x04: // start of the module parameter scan
        // Without this rewind a second scan would go on where the last one stopped.
        paramInfoCursor = 0;
        replies.push_back(generalStatus(0));
        return true;
    case 0x05:
        nextParamInfoReply(replies);
        return true;
    case 0x0A:
        replies.push_back(globalDataReply());
        return true;
    case 0x13:
        replies.push_back(editBufferDump());
        return true;
    case 0x02: // display texts of a range of units
        replies.push_back(displayParamReply(body));
        return true;
    case 0x0E:
        uiLocked = true;
        controlsJustLocked = true;
        replies.push_back(generalStatus(0));
        return true;
    case 0x0F:
        uiLocked = false;
        replies.push_back(generalStatus(0));
        return true;
    case 0x0B:
    {
        // As the pedal does: it announces its tuner and measures at once; here always a
        // C a little flat, in the meter of its display.
        tunerOn = true;
        auto announce = deviceHeader(0x64);
        announce.push_back(0x0B);
        announce.push_back(0xF7);
        replies.push_back(announce);
        // These two are plain three-byte control changes, not system exclusive messages, so they
        // have no header and no closing F7. The second value depends on the kind of tuner.
        replies.push_back({0xB0, 0x62, 3});
        replies.push_back({0xB0, 0x63, static_cast<uint8_t>(colorTuner ? 62 : 6)});
        return true;
    }
    case 0x0C:
    {
        tunerOn = false;
        auto announce = deviceHeader(0x64);
        announce.push_back(0x0C);
        announce.push_back(0xF7);
        replies.push_back(announce);
        return true;
    }
    case 0x14:
    {
        auto reply = deviceHeader(0x64);
        reply.push_back(0x15);
        appendFixedText(reply, config.systemVersion, 4);
        appendFixedText(reply, config.presetVersion, 4);
        appendFixedText(reply, config.panelVersion, 4);
        reply.push_back(0xF7);
        replies.push_back(reply);
        return true;
    }
    case 0x18:
    {
        uint32_t first = 0, last = 0;
        // The two reads must stay in this order, because each one moves pos on to the next number.
        if (!readUInt16L7(body, pos, first) || !readUInt16L7(body, pos, last))
            return false;
        replies.push_back(songListReply(first, last));
        return true;
    }
    case 0x1A:
        replies.push_back(impulseResponseReply(false));
        return true;
    case 0x42:
        replies.push_back(impulseResponseReply(true));
        return true;
    case 0x16: // startup mode in and out
    case 0x17:
    case 0x21: // impulse-response load and analysis
    case 0x27:
        return handleImpulseResponseCommand(body, replies);
    case 0x19: // song name set
    case 0x22: // the host's screen changed
    case 0x23: // pedal calibration
    case 0x29: // the host finished its part of a full initialisation
        // These commands are only acknowledged; no state changes here.
        replies.push_back(generalStatus(0));
        return true;
    case 0x2D: // power-down acknowledged
    case 0x2F: // firmware updater done
        // Handled without any reply, as these are themselves reports from the host.
        return true;
    case 0x0D: // store the edit buffer
    {
        int number = -1;
        if (extra != 6 || !readAddress(body, pos, number))
            return false;
        if (number < 0 || number >= static_cast<int>(slots.size()))
        {
            replies.push_back(generalStatus(10));
            return true;
        }
        // Storing also selects the slot: selectedPatch is set before the selection messages are
        // built, and the host first gets the stored patch, then those messages.
        slots[static_cast<size_t>(number)] = paddedPatch(editBuffer);
        selectedPatch = number;
        replies.push_back(patchDumpMessage(number, slots[static_cast<size_t>(number)]));
        appendSelectionMessages(replies);
        return true;
    }
    case 0x1F: // delete one patch: the slot becomes an empty patch
    {
        int number = -1;
        if (extra != 6 || !readAddress(body, pos, number))
            return false;
        if (number < 0 || number >= static_cast<int>(slots.size()))
        {
            replies.push_back(generalStatus(10));
            return true;
        }
        PedalPatchContents empty;
        empty.name = "Empty";
        // Mask 2 makes usesSecondBlock true for the newer pedals, mask 1 makes it false.
        empty.generationMask = config.isNewerGeneration() ? 2 : 1;
        empty.modelMask = config.patchModelMask;
        // The empty patch has the full number of positions, each default-constructed.
        empty.positions.resize(config.maxPositions);
        // Only the slot is replaced; the edit buffer and selectedPatch stay as they are, even when
        // the deleted patch is the selected one.
        slots[static_cast<size_t>(number)] = paddedPatch(buildPedalPatchData(empty));
        replies.push_back(patchDumpMessage(number, slots[static_cast<size_t>(number)]));
        return true;
    }
    default:
        return false;
    }
}
} // namespace quorvel::simpedal
