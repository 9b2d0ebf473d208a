// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>

class LoopbackMidiBackend;

/** What sits at the far end of a pair of loopback MIDI ports: a simulated device.

    Attach it with LoopbackMidiBackend::attachPeer(). It then receives every message
    the program sends through the pair's output port, in order, on the backend's peer
    thread, and may answer or speak up by itself with sendToHost(), which delivers on
    the backend's input thread as a real MIDI input would.

    onMessageFromHost() runs on one thread for all peers, so it should answer quickly;
    a peer that wants to answer late keeps a thread of its own and calls sendToHost()
    from there. sendToHost() may be called from any thread, including from inside
    onMessageFromHost().
*/
class LoopbackPeer
{
public:
    LoopbackPeer() = default;
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;
    virtual ~LoopbackPeer() = default;

    /** A message the program sent through this peer's output port. */
    virtual void onMessageFromHost(const juce::MidiMessage& message) = 0;

    /** Queues a message for the program's input port of this pair. It is dropped when the
        peer is not attached, its ports are not present, or nobody has that input open
        and started. */
    void sendToHost(const juce::MidiMessage& message);

    /** Sends F0, the body, F7. */
    void sendSysExToHost(const std::vector<uint8_t>& body);

    /** True between attachPeer() and the removal of its pair of ports. */
    bool isAttached() const { return owner.load() != nullptr; }

private:
    friend class LoopbackMidiBackend;
    std::atomic<LoopbackMidiBackend*> owner{nullptr};
};
