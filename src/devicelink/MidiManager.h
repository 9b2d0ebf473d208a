// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "devicelink/ErrorReporter.h"
#include "devicelink/MidiBackend.h"
#include "devicelink/ThreadSafeBroadcaster.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <juce_audio_devices/juce_audio_devices.h>

/** Owns the pedal's MIDI ports.

    It picks the input and the output port whose system names contain one of the
    accepted name fragments (an earlier fragment wins over a later one; among ports that
    contain the same fragment the first in the system's list wins), opens both, sends
    through the output and passes every incoming message on to the registered
    MidiInputCallbacks, in registration order, on the MIDI input thread.

    The ports come from a MidiBackend: the system's MIDI unless another is given (see
    getDefaultMidiBackend()). Sending, opening and closing exclude each other, so nothing
    goes out through a port that is being closed.
*/
class MidiManager : public ErrorReporter,
                    public ThreadSafeBroadcaster<juce::MidiInputCallback*>,
                    public juce::MidiInputCallback
{
public:
    /** Keeps the accepted names (empty ones are ignored); opens nothing. A null backend
        means getDefaultMidiBackend(); the backend must outlive the manager. */
    explicit MidiManager(std::vector<std::string> portNames, MidiBackend* backend = nullptr);

    /** Closes whatever is open. */
    ~MidiManager() override;

    /** Replaces the accepted names. Empty names are dropped: they would match any port. */
    void setPortNames(std::vector<std::string> names);

    /** A copy of the accepted names. */
    std::vector<std::string> getPortNames() const;

    /** The system name of the port to use, empty when none matches. */
    std::string findPortName(bool isInput);

    /** True when both an input and an output port are found. */
    bool arePortsAvailable();

    /** Opens both ports, or closes both and throws std::runtime_error (with the text in
        the error list) when either cannot be opened. */
    void openPorts();

    /** Clears the error list and runs openPorts() on the message thread, waiting for it.
        A failure stays in the error list and shows as ports that are not open. */
    void openPortsOnMessageThread();

    /** Closes both ports; nothing when they are closed. */
    void closePorts();

    /** True while both ports are open. */
    bool arePortsOpen() const;

    /** Sends at once through the output; nothing when no output is open. */
    void sendMessage(const juce::MidiMessage& message);

    void handleIncomingMidiMessage(juce::MidiInput* source, const juce::MidiMessage& message) override;

    MidiBackend& getBackend() const { return backend; }

private:
    static void closeTaken(std::unique_ptr<MidiBackendOutput> oldOutput,
                           std::unique_ptr<MidiBackendInput> oldInput);
    static std::vector<std::string> withoutEmptyNames(std::vector<std::string> names);

    MidiBackend& backend;

    mutable std::mutex namesLock;
    std::vector<std::string> portNames;

    mutable std::mutex portLock;
    std::unique_ptr<MidiBackendOutput> output;
    std::unique_ptr<MidiBackendInput> input;
};
