// SPDX-License-Identifier: GPL-3.0-or-later
// The pedal's patch memory: numbering, slot dumps, writes, selection and the edit buffer.
#include "devicelink/DebugLog.h"
#include "simpedal/PedalPatchBuilder.h"
#include "simpedal/PedalWireCoding.h"
#include "simpedal/SimulatedPedal.h"

#include <cstdio>

namespace quorvel::simpedal
{
namespace
{
// General status codes the firmware answers with.
constexpr uint8_t statusOk = 0;
constexpr uint8_t statusIllegalSize = 7;
constexpr uint8_t statusBadCrc = 8;
constexpr uint8_t statusCommunication = 9;
constexpr uint8_t statusIllegalPatch = 10;

void appendDigitGroup(std::vector<uint8_t>& out, const SimulatedPedal::DigitGroup& group)
{
    // On the wire a group is its offset and four format bytes: one non-zero byte per
    // character, whose value says how the characters are written.
    uint8_t code = 0;
    switch (group.style)
    {
    case 1:
        code = 1; // decimal
        break;
    case 2:
        code = 3; // lower-case letters
        break;
    case 3:
        code = 2; // upper-case letters
        break;
    default:
        break;
    }
    out.push_back(group.offset & 0x7F);
    for (int i = 0; i < 4; ++i)
        out.push_back(code != 0 && i < group.width ? code : 0);
}
} // namespace

std::vector<uint8_t> SimulatedPedal::paddedPatch(const std::vector<uint8_t>& data) const
{
    std::vector<uint8_t> padded(data);
    padded.resize(config.patchDataSize, 0);
    return padded;
}

void SimulatedPedal::buildDefaultPatches()
{
    const bool newer = config.isNewerGeneration();
    static const uint32_t effectPool[] = {0x01000010, 0x02000020, 0x0B000030, 0x05000040,
                                          0x07000050, 0x08000060, 0x09000070};
    slots.clear();
    for (int n = 0; n < config.patchCount; ++n)
    {
        PedalPatchContents contents;
        char name[16];
        std::snprintf(name, sizeof(name), "Patch %03d", n + 1);
        contents.name = name;
        contents.englishComment = "Factory patch " + std::to_string(n + 1);
        contents.japaneseComment = contents.englishComment;
        contents.generationMask = newer ? 2 : 1;
        contents.modelMask = config.patchModelMask;
        contents.otherChunks = n % 2 == 1;
        contents.positions.resize(config.maxPositions);
        // A few effects per patch, varying with the number, and a double-width effect in
        // every third patch so both position layouts are exercised.
        const int effectCount = 1 + n % 4;
        size_t p = 0;
        for (int e = 0; e < effectCount && p < contents.positions.size(); ++e, ++p)
        {
            auto& position = contents.positions[p];
            position.effectId = effectPool[static_cast<size_t>(n + e) % 7];
            position.on = (n + e) % 2 == 0;
            for (size_t k = 0; k < position.params.size(); ++k)
                position.params[k] = static_cast<uint32_t>((n * 7 + e * 3 + static_cast<int>(k)) % 100);
            if (n % 3 == 0 && e == 0 && p + 1 < contents.positions.size())
                contents.positions[++p].effectId = 1;
        }
        contents.patchParams[7] = static_cast<uint32_t>(60 + n % 40); // level
        for (int k = 0; k < (newer ? 5 : 4); ++k)
            contents.patchParams[static_cast<size_t>(8 + k)] = static_cast<uint32_t>(k); // footswitch window
        for (size_t q = 0; q < contents.positions.size(); ++q)
            if ((contents.positions[q].effectId >> 24) == 0x0B)
                contents.patchParams[3] |= 1u << q;
        slots.push_back(paddedPatch(buildPedalPatchData(contents)));
    }
    selectedPatch = 0;
    editBuffer = slots.empty() ? std::vector<uint8_t>(config.patchDataSize, 0) : slots.front();
}

int SimulatedPedal::addressToNumber(uint32_t group, uint32_t bank, uint32_t patch) const
{
    return static_cast<int>(group * config.patchesPerGroup + bank * config.patchesPerBank + patch);
}

bool SimulatedPedal::readAddress(const std::vector<uint8_t>& body, size_t& pos, int& number) const
{
    uint32_t group = 0, bank = 0, patch = 0;
    if (!readUInt16L7(body, pos, group) || !readUInt16L7(body, pos, bank) || !readUInt16L7(body, pos, patch))
        return false;
    const bool insideGroup = bank * config.patchesPerBank + patch < config.patchesPerGroup;
    const bool insideBank = patch < config.patchesPerBank;
    number = insideGroup && insideBank ? addressToNumber(group, bank, patch) : -1;
    return true;
}

std::vector<uint8_t> SimulatedPedal::patchInfoReply() const
{
    auto reply = numberedHeader(0x43);
    appendUInt16L7(reply, config.patchCount);
    appendUInt16L7(reply, config.patchDataSize);
    appendUInt16L7(reply, config.patchesPerGroup);
    appendUInt16L7(reply, config.patchesPerBank);
    reply.push_back(config.patchNumberMode & 0x7F);
    appendDigitGroup(reply, config.patchDigits);
    appendDigitGroup(reply, config.bankDigits);
    appendDigitGroup(reply, config.groupDigits);
    reply.push_back(0xF7);
    return reply;
}

std::vector<uint8_t> SimulatedPedal::patchDumpMessage(int number, const std::vector<uint8_t>& data) const
{
    const auto transfer = paddedPatch(data);
    auto message = deviceHeader(0x45);
    const uint32_t perGroup = config.patchesPerGroup, perBank = config.patchesPerBank;
    const uint32_t n = static_cast<uint32_t>(number);
    const uint32_t inGroup = perGroup != 0 ? n % perGroup : 0;
    appendUInt16L7(message, perGroup != 0 ? n / perGroup : 0);
    appendUInt16L7(message, perBank != 0 ? inGroup / perBank : 0);
    appendUInt16L7(message, perBank != 0 ? inGroup % perBank : 0);
    appendUInt16L7(message, config.patchDataSize);
    const auto packed = pack7(transfer);
    message.insert(message.end(), packed.begin(), packed.end());
    appendUInt32L7(message, pedalCrc32(transfer));
    message.push_back(0xF7);
    return message;
}

std::vector<uint8_t> SimulatedPedal::editBufferDump() const
{
    auto message = numberedHeader(0x64);
    message.push_back(0x12);
    // The flag tells the host whether the buffer still equals the stored patch.
    const bool unchanged = selectedPatch >= 0 && selectedPatch < static_cast<int>(slots.size()) &&
                           slots[static_cast<size_t>(selectedPatch)] == editBuffer;
    message.push_back(unchanged ? 1 : 0);
    appendUInt16L7(message, config.patchDataSize);
    const auto transfer = paddedPatch(editBuffer);
    const auto packed = pack7(transfer);
    message.insert(message.end(), packed.begin(), packed.end());
    appendUInt32L7(message, pedalCrc32(transfer));
    message.push_back(0xF7);
    return message;
}

void SimulatedPedal::appendSelectionMessages(Replies& replies) const
{
    const int perBank = config.patchesPerBank != 0 ? config.patchesPerBank : 1;
    const int bank = selectedPatch / perBank;
    replies.push_back({0xB0, 0x00, static_cast<uint8_t>((bank >> 7) & 0x7F)});
    replies.push_back({0xB0, 0x20, static_cast<uint8_t>(bank & 0x7F)});
    replies.push_back({0xC0, static_cast<uint8_t>((selectedPatch % perBank) & 0x7F)});
}

int SimulatedPedal::unpackPatchTransfer(const std::vector<uint8_t>& body, size_t pos,
                                        std::vector<uint8_t>& data) const
{
    const size_t packed = packedLength(config.patchDataSize);
    if (pos > body.size() || body.size() - pos != packed + 5)
        return statusIllegalSize;
    if (!unpack7(body.data() + pos, packed, data) || data.size() != config.patchDataSize)
        return statusCommunication;
    size_t crcAt = pos + packed;
    uint32_t crc = 0;
    readUInt32L7(body, crcAt, crc);
    if (crc != pedalCrc32(data))
        return statusBadCrc;
    return statusOk;
}

void SimulatedPedal::selectPatchLocked(int number)
{
    const auto autoSave = settings.find(15);
    const bool keepEdits = autoSave != settings.end() && autoSave->second != 0;
    // A patch loaded to be heard (the host's "Patch Select") is not an edit of the patch
    // the pedal is on.
    if (keepEdits && !bufferPreviewed && number != selectedPatch && selectedPatch >= 0 &&
        selectedPatch < static_cast<int>(slots.size()))
        slots[static_cast<size_t>(selectedPatch)] = editBuffer;
    // The host's selection of the patch it has just imported keeps the import.
    if (!bufferImported || number != selectedPatch)
        editBuffer = slots[static_cast<size_t>(number)];
    bufferImported = false;
    bufferPreviewed = false;
    selectedPatch = number;
}

bool SimulatedPedal::handlePatchCommand(const std::vector<uint8_t>& body, Replies& replies)
{
    size_t pos = 4;
    switch (body[3])
    {
    case 0x44: // patch numbering
        if (body.size() != 4)
            return false;
        replies.push_back(patchInfoReply());
        return true;
    case 0x46: // read one slot
    {
        int number = -1;
        if (body.size() != 10 || !readAddress(body, pos, number))
            return false;
        if (number < 0 || number >= static_cast<int>(slots.size()))
            replies.push_back(generalStatus(statusIllegalPatch));
        else
            replies.push_back(patchDumpMessage(number, slots[static_cast<size_t>(number)]));
        return true;
    }
    case 0x45: // patch data from the host: into a slot, or during an import into the edit buffer only
    {
        int number = -1;
        uint32_t size = 0;
        if (!readAddress(body, pos, number) || !readUInt16L7(body, pos, size))
        {
            replies.push_back(generalStatus(statusIllegalSize));
            return true;
        }
        if (number < 0 || number >= static_cast<int>(slots.size()))
        {
            replies.push_back(generalStatus(statusIllegalPatch));
            return true;
        }
        if (size != config.patchDataSize)
        {
            replies.push_back(generalStatus(statusIllegalSize));
            return true;
        }
        std::vector<uint8_t> data;
        const int status = unpackPatchTransfer(body, pos, data);
        if (status == statusOk)
        {
            // An import ("Patch Import Clipboard": lock, patch data, unlock) hands the
            // selected patch to the edit buffer; the slot keeps what was stored until the
            // host saves the buffer. Any other patch data is written into its slot, and the
            // selected patch's written anew is what the pedal then plays, unless its edit
            // buffer is kept until the next selection.
            if (importingPatch && number == selectedPatch)
            {
                editBuffer = data;
                bufferImported = true;
            }
            else
            {
                slots[static_cast<size_t>(number)] = data;
                if (number == selectedPatch && !config.keepsEditBufferOnSlotWrite)
                {
                    editBuffer = data;
                    bufferImported = false;
                }
            }
        }
        else
            debugLog("Simulated pedal: patch %d rejected with status %d", number, status);
        replies.push_back(generalStatus(static_cast<uint8_t>(status)));
        return true;
    }
    case 0x28: // load transferred data into the edit buffer; nothing is answered
    {
        std::vector<uint8_t> data;
        const int status = unpackPatchTransfer(body, pos, data);
        if (status == statusOk)
        {
            editBuffer = data;
            bufferPreviewed = true;
        }
        else
            debugLog("Simulated pedal: patch selection data rejected with status %d", status);
        return true;
    }
    case 0x33: // which patch is selected
        if (body.size() != 4)
            return false;
        appendSelectionMessages(replies);
        return true;
    default:
        return false;
    }
}
} // namespace quorvel::simpedal
