// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "devicelink/MidiBackend.h"

/** The system's MIDI ports through the framework's MidiInput and MidiOutput, opened by
    device identifier. */
class JuceMidiBackend : public MidiBackend
{
public:
    /** The one instance, alive until the process ends. */
    static JuceMidiBackend& instance();

    std::vector<MidiPortInfo> getInputPorts() override;
    std::vector<MidiPortInfo> getOutputPorts() override;
    std::unique_ptr<MidiBackendInput> openInput(const std::string& identifier,
                                                juce::MidiInputCallback* callback) override;
    std::unique_ptr<MidiBackendOutput> openOutput(const std::string& identifier) override;
};
