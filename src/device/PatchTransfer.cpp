// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/PatchTransfer.h"

#include "device/PatchData.h"

// Builds the byte form of a patch transfer, splitting values so that each byte keeps its top bit
// clear, as SysEx data requires. makePatchTransferBody writes address and size, then
// appendPatchTransferData adds the packed data and the checksum that packPatchData hands back.
void appendUInt14L7(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(static_cast<uint8_t>(value & 0x7F));
    out.push_back(static_cast<uint8_t>((value >> 7) & 0x7F));
}

void appendUInt32L7(std::vector<uint8_t>& out, uint32_t value)
{
    // Five groups make 35 bits, so the last carries only the top four: 0xFFFFFFFF ends in 0F.
    for (int shift = 0; shift < 35; shift += 7)
        out.push_back(static_cast<uint8_t>((value >> shift) & 0x7F));
}

void appendPatchTransferData(std::vector<uint8_t>& out, uint16_t transferSize, const juce::MemoryBlock* data)
{
    uint32_t crc = 0;
    const juce::MemoryBlock empty;
    // Null data is packed as an empty block, so the body keeps its layout.
    const juce::MemoryBlock packed = packPatchData(data != nullptr ? *data : empty, transferSize, crc);
    const auto* bytes = static_cast<const uint8_t*>(packed.getData());
    out.insert(out.end(), bytes, bytes + packed.getSize());
    appendUInt32L7(out, crc);
}

std::vector<uint8_t> makePatchTransferBody(int number, uint16_t patchesPerGroup, uint16_t patchesPerBank,
                                           uint16_t transferSize, const juce::MemoryBlock* data)
{
    uint32_t group = 0, bank = 0, patch = 0;
    // Zero sizes or a negative number leave the address at 0, 0, 0. With 50 per group and 5 per
    // bank, number 123 gives group 2, bank 4, patch 3.
    if (patchesPerGroup != 0 && patchesPerBank != 0 && number >= 0)
    {
        const auto n = static_cast<uint32_t>(number);
        group = n / patchesPerGroup;
        bank = (n % patchesPerGroup) / patchesPerBank;
        patch = (n % patchesPerGroup) % patchesPerBank;
    }
    std::vector<uint8_t> out;
    appendUInt14L7(out, group);
    appendUInt14L7(out, bank);
    appendUInt14L7(out, patch);
    appendUInt14L7(out, transferSize);
    appendPatchTransferData(out, transferSize, data);
    return out;
}
