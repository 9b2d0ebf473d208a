// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>

/** One message pattern of the pedal's protocol: a System Exclusive body (without F0/F7)
    or a 1- to 3-byte channel message, in which every 0xFF template byte is a wildcard.

    The same object is filled in to build a request, tested against incoming messages
    (capturing what the wildcards and a variable tail stand for), and then read field by
    field with a moving cursor. It is a plain value with no lock: one thread at a time.

    Multi-byte fields travel in 7-bit groups, least significant group first, except
    fetch_uint32_t which reads four big-endian 8-bit bytes.
*/
class SysExMessage
{
public:
    SysExMessage(std::vector<uint8_t> bytes, bool variableLength, bool isSysEx);
    SysExMessage(const SysExMessage&) = default;
    SysExMessage& operator=(const SysExMessage&) = default;
    virtual ~SysExMessage() = default;

    /** Position of the n-th wildcard, or 0 when there is no such wildcard. */
    int getWildcardPosition(int n) const;

    /** Where a reply's fields start: templateLength for a variable pattern, otherwise the
        first wildcard (0 when there is none). */
    size_t getPayloadPosition() const;

    /** The outgoing message made of the current bytes. */
    juce::MidiMessage toMidiMessage() const;

    /** Fills wildcard k with values[k] for k < count and with 0 beyond, then builds the
        message. The count keeps short parameter arrays from being read past their end. */
    juce::MidiMessage buildFromBytes(const uint8_t* values, size_t count);

    /** Fills wildcard k with the k-th character of text (0 past its end). */
    juce::MidiMessage buildFromString(const std::string& text);

    /** Fills wildcard k with data[k] (0 once used up); for a variable pattern the bytes
        left over after the last wildcard are appended after the template. */
    juce::MidiMessage buildFromData(const std::vector<uint8_t>& data);

    /** Tests an incoming message against the pattern; on a match captures its body into
        bytes and returns true, otherwise changes nothing. */
    bool matchAndCapture(const juce::MidiMessage& message);

    /** True when other has the same wildcard positions and the same fixed bytes below
        this pattern's templateLength. Captured bytes do not disturb the comparison. */
    bool hasSamePattern(const SysExMessage& other) const;

    //==============================================================================
    // Field readers. Each advances pos by its width. The checked ones throw
    // std::runtime_error, leaving pos alone, when the field runs past the end of bytes.
    uint8_t fetchByte(uint32_t& pos) const;
    uint8_t fetch7BitByte(uint32_t& pos) const;
    uint8_t getByte(uint32_t pos) const;
    uint32_t fetch_UINT16_L7(uint32_t& pos) const;
    uint32_t fetch_UINT32_L7(uint32_t& pos) const;
    uint64_t fetch_UINT64_L7(uint32_t& pos) const;
    uint32_t fetch_uint32_t(uint32_t& pos) const;
    /** The characters up to the first zero within length bytes; pos advances by length. */
    std::string fetch_STRING(uint32_t& pos, uint32_t length) const;
    /** Copies 16 raw bytes to out. */
    void fetch_DATA(uint32_t& pos, uint8_t* out) const;

    //==============================================================================
    /** The body: the template with its wildcards filled or captured, plus any tail. */
    std::vector<uint8_t> bytes;
    /** Number of template bytes. */
    size_t templateLength = 0;
    /** Ascending positions of the template's 0xFF bytes. */
    std::vector<int> wildcardPositions;
    /** Requests may carry data after the template; replies may be longer than it. */
    bool variableLength = false;
    /** False for the channel-message patterns. */
    bool isSysEx = true;
};

/** 7D 00 6E cmd */
SysExMessage makeDeviceMessage(uint8_t cmd);
/** 7D 00 6E a b */
SysExMessage makeDeviceMessage2(uint8_t a, uint8_t b);
/** 7D device 6E 64 cmd */
SysExMessage makeFxMessage(uint8_t cmd, uint8_t device);
/** 7D 00 6E 60 cmd */
SysExMessage makeFfsMessage(uint8_t cmd);
