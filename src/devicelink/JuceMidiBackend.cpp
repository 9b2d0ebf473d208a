// SPDX-License-Identifier: GPL-3.0-or-later
#include "devicelink/JuceMidiBackend.h"

#include "devicelink/LoopbackMidiBackend.h"

#include <cstdlib>

namespace
{
std::vector<MidiPortInfo> toPortList(const juce::Array<juce::MidiDeviceInfo>& devices)
{
    std::vector<MidiPortInfo> result;
    result.reserve(static_cast<size_t>(devices.size()));
    for (const auto& device : devices)
        result.push_back({device.name.toStdString(), device.identifier.toStdString()});
    return result;
}

// Adapts a JUCE input to the backend interface and owns it. openInput() builds one only around a
// device that did open, so the pointer is not checked for null here.
class JuceInput : public MidiBackendInput
{
public:
    explicit JuceInput(std::unique_ptr<juce::MidiInput> in) : input(std::move(in)) {}
    // Stops the callbacks before the member's own destruction closes the device.
    ~JuceInput() override { input->stop(); }
    void start() override { input->start(); }
    void stop() override { input->stop(); }

private:
    std::unique_ptr<juce::MidiInput> input;
};

class JuceOutput : public MidiBackendOutput
{
public:
    explicit JuceOutput(std::unique_ptr<juce::MidiOutput> out) : output(std::move(out)) {}
    void sendMessageNow(const juce::MidiMessage& message) override { output->sendMessageNow(message); }
    void stopBackgroundThread() override { output->stopBackgroundThread(); }

private:
    std::unique_ptr<juce::MidiOutput> output;
};
} // namespace

JuceMidiBackend& JuceMidiBackend::instance()
{
    // Built at the first call; the language makes that initialisation happen once even when
    // several threads arrive together.
    static JuceMidiBackend backend;
    return backend;
}

std::vector<MidiPortInfo> JuceMidiBackend::getInputPorts()
{
    return toPortList(juce::MidiInput::getAvailableDevices());
}

std::vector<MidiPortInfo> JuceMidiBackend::getOutputPorts()
{
    return toPortList(juce::MidiOutput::getAvailableDevices());
}

std::unique_ptr<MidiBackendInput> JuceMidiBackend::openInput(const std::string& identifier,
                                                             juce::MidiInputCallback* callback)
{
    // JUCE hands the device back open but silent; nothing reaches callback until start() is called
    // on the wrapper.
    auto input = juce::MidiInput::openDevice(juce::String(identifier), callback);
    // A port that has vanished since it was listed ends up here as null, which is passed on
    // instead of a wrapper around nothing.
    if (input == nullptr)
        return nullptr;
    return std::make_unique<JuceInput>(std::move(input));
}

std::unique_ptr<MidiBackendOutput> JuceMidiBackend::openOutput(const std::string& identifier)
{
    auto output = juce::MidiOutput::openDevice(juce::String(identifier));
    if (output == nullptr)
        return nullptr;
    return std::make_unique<JuceOutput>(std::move(output));
}

MidiBackend& getDefaultMidiBackend()
{
    // Only the variable's presence counts, not its value: setting it to 0 still selects the
    // loopback.
    if (std::getenv("QUORVEL_SIMULATED_PEDAL") != nullptr)
        return LoopbackMidiBackend::instance();
    return JuceMidiBackend::instance();
}
