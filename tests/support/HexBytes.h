// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

/** Bytes written as hexadecimal pairs separated by spaces, "F0 7D 00 F7". */
inline std::vector<uint8_t> hex(const std::string& text)
{
    std::istringstream in(text);
    std::vector<uint8_t> out;
    std::string token;
    while (in >> token)
        out.push_back(static_cast<uint8_t>(std::stoul(token, nullptr, 16)));
    return out;
}

/** The bytes of a MIDI message as sent, F0 and F7 included for SysEx. */
inline std::vector<uint8_t> raw(const juce::MidiMessage& m)
{
    return std::vector<uint8_t>(m.getRawData(), m.getRawData() + m.getRawDataSize());
}

/** A SysEx message from its body written in hexadecimal, without F0 and F7. */
inline juce::MidiMessage sysEx(const std::string& body)
{
    const auto b = hex(body);
    return juce::MidiMessage::createSysExMessage(b.data(), static_cast<int>(b.size()));
}
