// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "devicelink/LoopbackPeer.h"
#include "devicelink/MidiBackend.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

/** MIDI ports that exist only inside this process, for tests and the simulated pedal.

    A pair of ports (an input and an output, as the program sees them) is created by
    attachPeer(); the peer behind it hears everything the program sends through the
    output and answers through the input. Pairs are listed in the order they were
    attached, so tests can arrange the "system order" of devices. Ports can be made to
    vanish and reappear, as when a cable is pulled: absent ports are not listed, cannot
    be opened, and messages in either direction are dropped while they are absent.

    Two threads of the backend do all deliveries: the peer thread (to peers) and the
    input thread (to the program's input callbacks), each in order.

    Use instance() for the process-wide backend that getDefaultMidiBackend() hands out
    when QUORVEL_SIMULATED_PEDAL is set; a test may also make a private one.
*/
class LoopbackMidiBackend : public MidiBackend
{
public:
    LoopbackMidiBackend();
    ~LoopbackMidiBackend() override;

    /** The process-wide loopback backend. */
    static LoopbackMidiBackend& instance();

    /** Adds a pair of ports named inputName and outputName with the peer behind them. An
        empty name leaves out that direction, and the peer may be null (ports with
        nobody behind them). Attaching to the names of an existing pair replaces its
        peer and keeps its ports. */
    void attachPeer(const std::string& inputName, const std::string& outputName,
                    std::shared_ptr<LoopbackPeer> peer);

    /** Removes the pair the peer is attached to. On return no delivery to the peer is
        running (unless called from inside its own onMessageFromHost) and none will start. */
    void detachPeer(LoopbackPeer* peer);

    /** Removes the pair with these names; open handles on it go dead. */
    void removePorts(const std::string& inputName, const std::string& outputName);

    /** Removes every pair. */
    void removeAll();

    /** Makes the pair with these names vanish (false) or appear again (true). */
    void setPortsPresent(const std::string& inputName, const std::string& outputName, bool present);

    /** Waits until every message queued so far, in either direction, has been delivered,
        including the answers peers queue while that happens. Must not be called from a
        delivery. */
    void flush();

    /** Whether the program holds the named input (started) or output open. */
    bool isInputOpen(const std::string& inputName) const;
    bool isOutputOpen(const std::string& outputName) const;

    // MidiBackend
    std::vector<MidiPortInfo> getInputPorts() override;
    std::vector<MidiPortInfo> getOutputPorts() override;
    std::unique_ptr<MidiBackendInput> openInput(const std::string& identifier,
                                                juce::MidiInputCallback* callback) override;
    std::unique_ptr<MidiBackendOutput> openOutput(const std::string& identifier) override;

private:
    friend class LoopbackPeer;
    class Dispatcher;
    class Input;
    class Output;
    struct Pair;

    void sendFromPeer(LoopbackPeer* peer, const juce::MidiMessage& message);
    void sendFromHost(const std::string& outputIdentifier, const juce::MidiMessage& message);
    void deliverToHost(const std::string& inputIdentifier, const juce::MidiMessage& message);
    void deliverToPeer(const std::string& outputIdentifier, const std::shared_ptr<LoopbackPeer>& peer,
                       const juce::MidiMessage& message);
    void stopInput(Input* input);
    void closeOutput(Output* output);
    void erasePairsLocked(std::vector<std::shared_ptr<LoopbackPeer>>& removed,
                          const std::function<bool(const Pair&)>& which);
    void waitForPeerDeliveries();
    Pair* findPairLocked(const std::string& inputName, const std::string& outputName);

    mutable std::mutex lock;
    std::vector<Pair> pairs;
    std::vector<Input*> inputs;
    std::vector<Output*> outputs;
    int nextPairId = 1;
    std::unique_ptr<Dispatcher> peerThread;
    std::unique_ptr<Dispatcher> inputThread;
};
