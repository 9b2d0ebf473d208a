// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <juce_audio_devices/juce_audio_devices.h>

/** One MIDI port as the system lists it: the name shown to users and the identifier
    that opens it. */
struct MidiPortInfo
{
    std::string name;
    std::string identifier;
};

/** An open MIDI input. Messages reach the callback given when it was opened, on the
    backend's input thread, between start() and stop(). Destroying it stops it first;
    once stop() or the destructor has returned no further message arrives (unless they
    are called from inside the callback itself). */
class MidiBackendInput
{
public:
    virtual ~MidiBackendInput() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
};

/** An open MIDI output. */
class MidiBackendOutput
{
public:
    virtual ~MidiBackendOutput() = default;

    /** Sends at once, on the calling thread. */
    virtual void sendMessageNow(const juce::MidiMessage& message) = 0;

    /** Stops any background sending thread, waiting at most 5000 ms for it. */
    virtual void stopBackgroundThread() = 0;
};

/** The system's MIDI as the port manager sees it: which ports exist, and opening them
    by identifier.

    The product talks to real ports (JuceMidiBackend); tests and the simulated pedal
    use an in-process loopback (LoopbackMidiBackend). Every method may be called from
    any thread. */
class MidiBackend
{
public:
    virtual ~MidiBackend() = default;

    /** The input ports in the system's order. */
    virtual std::vector<MidiPortInfo> getInputPorts() = 0;

    /** The output ports in the system's order. */
    virtual std::vector<MidiPortInfo> getOutputPorts() = 0;

    /** Opens an input that will deliver to callback (not started yet); null when the
        port cannot be opened. The source pointer handed to the callback may be null. */
    virtual std::unique_ptr<MidiBackendInput> openInput(const std::string& identifier,
                                                        juce::MidiInputCallback* callback) = 0;

    /** Opens an output; null when the port cannot be opened. */
    virtual std::unique_ptr<MidiBackendOutput> openOutput(const std::string& identifier) = 0;
};

/** The backend a port manager uses when it is given none: the loopback backend when the
    environment variable QUORVEL_SIMULATED_PEDAL is set (read at each call), the
    system's MIDI otherwise. Both live until the process ends. */
MidiBackend& getDefaultMidiBackend();
