// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Sends the messages the command queue builds to the pedal. */
class CommandDelegate
{
public:
    virtual ~CommandDelegate() = default;
    virtual void sendMidiMessage(const juce::MidiMessage& message) = 0;
};
