// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "devicelink/LoopbackPeer.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

/** Raw bytes of a System Exclusive message with this body. */
inline std::vector<uint8_t> sysEx(std::vector<uint8_t> body)
{
    body.insert(body.begin(), 0xF0);
    body.push_back(0xF7);
    return body;
}

inline juce::MidiMessage toMidi(const std::vector<uint8_t>& raw)
{
    return juce::MidiMessage(raw.data(), static_cast<int>(raw.size()));
}

/** A pedal stand-in that records what it hears and answers through a script. While
    held, its answers wait until release(). */
class ScriptedPeer : public LoopbackPeer
{
public:
    using Bytes = std::vector<uint8_t>;
    /** Given what arrived (raw bytes, F0...F7 included), the raw messages to answer with. */
    using Script = std::function<std::vector<Bytes>(const Bytes&)>;

    void setScript(Script s)
    {
        std::lock_guard<std::mutex> guard(lock);
        script = std::move(s);
    }

    void onMessageFromHost(const juce::MidiMessage& message) override
    {
        const Bytes raw(message.getRawData(), message.getRawData() + message.getRawDataSize());
        std::vector<Bytes> answers;
        bool holding = false;
        {
            std::lock_guard<std::mutex> guard(lock);
            received.push_back(raw);
            if (script)
                answers = script(raw);
            holding = held;
            if (holding)
                pending.insert(pending.end(), answers.begin(), answers.end());
        }
        changed.notify_all();
        if (!holding)
            for (const auto& answer : answers)
                sendToHost(toMidi(answer));
    }

    void hold()
    {
        std::lock_guard<std::mutex> guard(lock);
        held = true;
    }

    void release()
    {
        std::vector<Bytes> answers;
        {
            std::lock_guard<std::mutex> guard(lock);
            held = false;
            answers.swap(pending);
        }
        for (const auto& answer : answers)
            sendToHost(toMidi(answer));
    }

    /** Waits until at least count messages have arrived; false on time-out. */
    bool waitForReceived(size_t count, int timeoutMs = 5000)
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                [&] { return received.size() >= count; });
    }

    std::vector<Bytes> getReceived()
    {
        std::lock_guard<std::mutex> guard(lock);
        return received;
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    Script script;
    std::vector<Bytes> received;
    std::vector<Bytes> pending;
    bool held = false;
};
