// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class LoopbackMidiBackend;

namespace quorvel::simpedal
{
/** The simulated pedal's end of a pair of loopback MIDI ports.

    Keeps the pedal independent of how the loopback backend is built: the pedal hands
    over whole messages and gets whole messages back. */
class LoopbackAttachment
{
public:
    using Receiver = std::function<void(const std::vector<uint8_t>&)>;

    /** Creates the pair (names as the host sees them) on the loopback backend and starts
        delivering what the host sends to receiver; null when a name is empty. */
    static std::shared_ptr<LoopbackAttachment> create(LoopbackMidiBackend& backend,
                                                      const std::string& inputPortName,
                                                      const std::string& outputPortName, Receiver receiver);

    virtual ~LoopbackAttachment() = default;

    /** One complete message to the host (F0 ... F7, or a channel message). */
    virtual void send(const std::vector<uint8_t>& message) = 0;

    /** Takes the ports off the backend's lists (and closes what the host opened) or puts
        them back. */
    virtual void setPresent(bool present) = 0;

    /** Stops delivery; no receiver call starts after it returns. */
    virtual void detach() = 0;
};
} // namespace quorvel::simpedal
