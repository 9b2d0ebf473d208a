// SPDX-License-Identifier: GPL-3.0-or-later
#include "devicelink/MidiManager.h"

#include <algorithm>
#include <stdexcept>

namespace
{
// Returns a pointer into ports, so the caller must keep that vector alive while using it. An empty
// name, which findPortName() gives for no match, finds nothing.
const MidiPortInfo* findByName(const std::vector<MidiPortInfo>& ports, const std::string& name)
{
    if (name.empty())
        return nullptr;
    for (const auto& port : ports)
        if (port.name == name)
            return &port;
    return nullptr;
}
} // namespace

// The backend is chosen once, here; a later change to the environment variable does not affect
// this manager.
MidiManager::MidiManager(std::vector<std::string> names, MidiBackend* midiBackend)
    : backend(midiBackend != nullptr ? *midiBackend : getDefaultMidiBackend()),
      portNames(withoutEmptyNames(std::move(names)))
{
}

MidiManager::~MidiManager()
{
    // The open input holds this object as its callback, so it must be stopped before the object
    // goes away.
    closePorts();
}

// An empty name would accept any port, because std::string::find("") succeeds at position 0 of
// every string.
std::vector<std::string> MidiManager::withoutEmptyNames(std::vector<std::string> names)
{
    names.erase(std::remove_if(names.begin(), names.end(), [](const std::string& n) { return n.empty(); }),
                names.end());
    return names;
}

// Affects the next search only; ports already open stay open.
void MidiManager::setPortNames(std::vector<std::string> names)
{
    auto accepted = withoutEmptyNames(std::move(names));
    std::lock_guard<std::mutex> guard(namesLock);
    portNames = std::move(accepted);
}

std::vector<std::string> MidiManager::getPortNames() const
{
    std::lock_guard<std::mutex> guard(namesLock);
    return portNames;
}

// The order of accepted names outranks the system's order: with names B, A and ports "A 1", "B 1"
// the result is "B 1". A name matches anywhere in the port's name, and case counts.
std::string MidiManager::findPortName(bool isInput)
{
    const auto ports = isInput ? backend.getInputPorts() : backend.getOutputPorts();
    for (const auto& accepted : getPortNames())
        for (const auto& port : ports)
            if (!port.name.empty() && port.name.find(accepted) != std::string::npos)
                return port.name;
    return {};
}

bool MidiManager::arePortsAvailable()
{
    return !findPortName(true).empty() && !findPortName(false).empty();
}

void MidiManager::openPorts()
{
    const auto inputName = findPortName(true);
    const auto outputName = findPortName(false);

    // Whatever was open before is replaced.
    closePorts();

    std::unique_lock<std::mutex> guard(portLock);
    try
    {
        // Listed again because only the name was kept. If the port has vanished since, the handle
        // stays null and the checks below report it.
        const auto outputPorts = backend.getOutputPorts();
        if (const auto* port = findByName(outputPorts, outputName))
            output = backend.openOutput(port->identifier);
        const auto inputPorts = backend.getInputPorts();
        if (const auto* port = findByName(inputPorts, inputName))
            input = backend.openInput(port->identifier, this);

        // Checked before the input, so when both are missing only the output's error is reported.
        if (output == nullptr)
        {
            const std::string text = "Error opening output MIDI port: " + outputName;
            reportError(text);
            throw std::runtime_error(text);
        }
        if (input == nullptr)
        {
            const std::string text = "Error opening input MIDI port: " + inputName;
            reportError(text);
            throw std::runtime_error(text);
        }
        // Started last, so no message arrives from an attempt that fails for want of the other
        // port.
        input->start();
    }
    catch (...)
    {
        // The new input was never started, so closing it here cannot wait on a delivery.
        auto oldOutput = std::move(output);
        auto oldInput = std::move(input);
        // closeTaken() must run without portLock, as in closePorts(). A failed attempt leaves
        // neither port open, even if one of them did open.
        guard.unlock();
        closeTaken(std::move(oldOutput), std::move(oldInput));
        throw;
    }
}

void MidiManager::openPortsOnMessageThread()
{
    // Leaves only this attempt's errors in the list for the caller to read.
    clearErrors();
    // Blocks until the function has run on the message thread, so passing this as plain context is
    // enough.
    juce::MessageManager::getInstance()->callFunctionOnMessageThread(
        [](void* context) -> void*
        {
            try
            {
                static_cast<MidiManager*>(context)->openPorts();
            }
            catch (const std::exception&)
            {
                // Already in the error list; the caller sees ports that are not open.
            }
            return nullptr;
        },
        this);
}

void MidiManager::closePorts()
{
    std::unique_ptr<MidiBackendOutput> oldOutput;
    std::unique_ptr<MidiBackendInput> oldInput;
    {
        // Once taken out nothing can be sent through them. They are shut outside the
        // lock: stopping the input waits for a delivery in progress, and that delivery's
        // receivers may be sending.
        std::lock_guard<std::mutex> guard(portLock);
        oldOutput = std::move(output);
        oldInput = std::move(input);
    }
    closeTaken(std::move(oldOutput), std::move(oldInput));
}

// Either pointer may be null. The output goes first; stopping the input may then wait for a
// delivery whose receivers find no output to send to.
void MidiManager::closeTaken(std::unique_ptr<MidiBackendOutput> oldOutput,
                             std::unique_ptr<MidiBackendInput> oldInput)
{
    if (oldOutput != nullptr)
    {
        oldOutput->stopBackgroundThread();
        oldOutput.reset();
    }
    if (oldInput != nullptr)
    {
        oldInput->stop();
        oldInput.reset();
    }
}

bool MidiManager::arePortsOpen() const
{
    std::lock_guard<std::mutex> guard(portLock);
    return input != nullptr && output != nullptr;
}

void MidiManager::sendMessage(const juce::MidiMessage& message)
{
    // Held during the send, so closePorts() on another thread cannot destroy the output in the
    // middle of it. With no output open the message is dropped silently.
    std::lock_guard<std::mutex> guard(portLock);
    if (output != nullptr)
        output->sendMessageNow(message);
}

// Runs on the backend's input thread. source is null for messages from the loopback backend, so
// receivers must not rely on it.
void MidiManager::handleIncomingMidiMessage(juce::MidiInput* source, const juce::MidiMessage& message)
{
    call([source, &message](juce::MidiInputCallback*& callback)
         { callback->handleIncomingMidiMessage(source, message); });
}
