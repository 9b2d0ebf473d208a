// SPDX-License-Identifier: GPL-3.0-or-later
#include "simpedal/LoopbackAttachment.h"

#include "devicelink/LoopbackMidiBackend.h"

#include <mutex>

namespace quorvel::simpedal
{
namespace
{
/** The backend's view of the pedal: passes whole messages on while it is active. */
class PedalPeer : public LoopbackPeer
{
public:
    explicit PedalPeer(LoopbackAttachment::Receiver r) : receiver(std::move(r)) {}

    void onMessageFromHost(const juce::MidiMessage& message) override
    {
        // Held during the receiver's call too, so deactivate waits for a delivery under way. The
        // receiver must therefore not detach its own attachment: the mutex is not recursive and
        // would lock up.
        std::lock_guard<std::mutex> guard(lock);
        if (!receiver)
            return;
        const auto* raw = message.getRawData();
        receiver(std::vector<uint8_t>(raw, raw + message.getRawDataSize()));
    }

    // Once this returns, no receiver call is running and none will follow, so what the receiver
    // refers to may go away.
    void deactivate()
    {
        std::lock_guard<std::mutex> guard(lock);
        receiver = nullptr;
    }

private:
    std::mutex lock;
    LoopbackAttachment::Receiver receiver;
};

// Ties one peer to a pair of named ports, from construction until the first detach.
class BackendAttachment : public LoopbackAttachment
{
public:
    BackendAttachment(LoopbackMidiBackend& b, std::string in, std::string out, Receiver receiver)
        : backend(b), inputName(std::move(in)), outputName(std::move(out)),
          peer(std::make_shared<PedalPeer>(std::move(receiver)))
    {
        // Comes last, when the peer already holds its receiver, as messages may arrive from here
        // on.
        backend.attachPeer(inputName, outputName, peer);
    }

    ~BackendAttachment() override { detach(); }

    void send(const std::vector<uint8_t>& message) override
    {
        // An empty vector has no status byte to make a MIDI message from, so nothing is sent.
        if (message.empty())
            return;
        peer->sendToHost(juce::MidiMessage(message.data(), static_cast<int>(message.size())));
    }

    void setPresent(bool present) override { backend.setPortsPresent(inputName, outputName, present); }

    void detach() override
    {
        // An explicit detach and the destructor both come here; the second call does nothing, and
        // one on another thread waits until the first is done.
        std::call_once(detached,
                       [this]
                       {
                           // The receiver is cut off first, so a message that still reaches the
                           // peer while the backend lets go of it is dropped.
                           peer->deactivate();
                           backend.detachPeer(peer.get());
                       });
    }

private:
    // Must outlive this object, whose destructor may still detach from it.
    LoopbackMidiBackend& backend;
    const std::string inputName, outputName;
    std::shared_ptr<PedalPeer> peer;
    std::once_flag detached;
};
} // namespace

std::shared_ptr<LoopbackAttachment> LoopbackAttachment::create(LoopbackMidiBackend& backend,
                                                               const std::string& inputPortName,
                                                               const std::string& outputPortName,
                                                               Receiver receiver)
{
    // Both port names and a callable receiver are required; otherwise the caller gets a null
    // pointer and nothing is attached.
    if (inputPortName.empty() || outputPortName.empty() || !receiver)
        return nullptr;
    return std::make_shared<BackendAttachment>(backend, inputPortName, outputPortName, std::move(receiver));
}
} // namespace quorvel::simpedal
