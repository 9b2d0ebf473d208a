// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

/** The patch-data message body that follows 7D 00 6E 45 in both directions: the address
    (group, bank, patch as 14-bit values), the transfer size, the data cut or zero-filled
    to that size and packed 7-bit, and the CRC-32 of those bytes. */
std::vector<uint8_t> makePatchTransferBody(int number, uint16_t patchesPerGroup, uint16_t patchesPerBank,
                                           uint16_t transferSize, const juce::MemoryBlock* data);

/** Appends the packed transfer form of the data and its CRC-32 (no address, no size). */
void appendPatchTransferData(std::vector<uint8_t>& out, uint16_t transferSize, const juce::MemoryBlock* data);

/** Appends a 14-bit value as two 7-bit groups, low first. */
void appendUInt14L7(std::vector<uint8_t>& out, uint32_t value);
/** Appends a 32-bit value as five 7-bit groups, low first. */
void appendUInt32L7(std::vector<uint8_t>& out, uint32_t value);
