// SPDX-License-Identifier: GPL-3.0-or-later
// Incoming MIDI routed by the command queue to the command being executed and to the
// listener commands, while the queue's worker starts, steps and ends executions.
// Input: a sequence of records, each an operation byte, a length byte and that many
// argument bytes:
//   0 queue a request (command, no-coalesce flag)
//   1 deliver a message (SysEx of the argument bytes, or a channel message)
//   2 wait a little for the worker
//   3 fail the command being executed
//   4 choose what the handlers do next (accept, refuse, throw, repeat, fail, skip)
#include "devicelink/CommandDelegate.h"
#include "devicelink/CommandManager.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace
{
std::atomic<int> handlerMode{0};

bool handle(Command& command, bool isReply)
{
    switch (handlerMode.load())
    {
    case 1:
        return false;
    case 2:
        throw std::runtime_error("handler fault");
    case 3:
        // Asks for the same reply again, as the loop commands do.
        if (isReply && command.responseIndex > 0)
            command.responseIndex -= 1;
        return true;
    case 4:
        command.fail();
        return true;
    case 5:
        // Skips the remaining replies, as handlers with nothing left to ask do.
        command.responseIndex = static_cast<int32_t>(command.responses.size());
        return true;
    default:
        return true;
    }
}

SysExMessage sysEx(std::vector<uint8_t> body, bool variable = false)
{
    return SysExMessage(std::move(body), variable, true);
}

struct CountingDelegate : CommandDelegate
{
    std::atomic<int> sent{0};
    void sendMidiMessage(const juce::MidiMessage&) override { ++sent; }
};

struct Harness
{
    CountingDelegate delegate;
    CommandManager manager;
    std::vector<uint64_t> ids;

    Harness()
    {
        // Stepwise with three steps, the middle one repeated (loop index).
        Command stepwise("Stepwise", 1,
                         {sysEx({0x7D, 0x00, 0x6E, 0x10}), sysEx({0x7D, 0x00, 0x6E, 0x11}),
                          sysEx({0x7D, 0x00, 0x6E, 0x12})},
                         {sysEx({0x7D, 0xFF, 0x6E, 0x10, 0xFF}), sysEx({0x7D, 0xFF, 0x6E, 0x11}, true),
                          sysEx({0x7D, 0x00, 0x6E, 0x00, 0xFF})},
                         handle);
        stepwise.loopIndex = 1;
        // All requests at once, replies in order, one of them a channel message.
        Command burst("Burst", 2, {sysEx({0x7D, 0x00, 0x6E, 0x20}), sysEx({0x7D, 0x00, 0x6E, 0x21})},
                      {sysEx({0x7D, 0x00, 0x6E, 0x20}, true), SysExMessage({0xB0, 0x00, 0xFF}, false, false)},
                      handle);
        burst.stepwise = false;
        // A request the pedal never answers.
        Command silent("Silent", 3, sysEx({0x7D, 0x00, 0x6E, 0x30}), handle);
        silent.noResponse = true;
        // A reply shared with a listener: the running command must take it first.
        Command shared("Shared", 4, sysEx({0x7D, 0x00, 0x6E, 0x40}),
                       sysEx({0x7D, 0xFF, 0x6E, 0x64, 0x12}, true), handle);
        manager.addCommand(stepwise);
        manager.addCommand(burst);
        manager.addCommand(silent);
        manager.addCommand(shared);

        manager.addListenerCommand(
            Command("Dump Listen", 10, {}, {sysEx({0x7D, 0xFF, 0x6E, 0x64, 0x12}, true)}, handle));
        // A listener that answers the pedal from a thread of its own.
        Command answering(
            "Answering Listen", 11, {sysEx({0x7D, 0x00, 0x6E, 0x64, 0x21})},
            {sysEx({0x7D, 0x00, 0x6E, 0x64, 0x20, 0xFF}), sysEx({0x7D, 0x00, 0x6E, 0x00, 0xFF})}, handle);
        manager.addListenerCommand(answering);
        manager.addListenerCommand(Command(
            "Bank Listen", 12, {},
            {SysExMessage({0xB0, 0x00, 0xFF}, false, false), SysExMessage({0xC0, 0xFF}, false, false)},
            handle));
        manager.addListener(&delegate);
        ids = {1, 2, 3, 4};
    }

    /** Ends whatever the input left running, so the next input starts from an idle queue:
        fails the command being executed until the worker rests with nothing waiting. */
    void drain()
    {
        handlerMode = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;)
        {
            manager.failCurrentCommand();
            // Short: a command begun just after the failing above waits for its reply.
            if (manager.waitUntilIdle(std::chrono::microseconds(200)))
                return;
            if (std::chrono::steady_clock::now() >= deadline)
            {
                const Command* current = manager.getCurrentCommand();
                std::fprintf(stderr, "the queue hangs: running %s, %d waiting\n",
                             current != nullptr ? current->name.c_str() : "nothing",
                             manager.getPendingCount());
                __builtin_trap();
            }
        }
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static auto* harness = new Harness(); // outlives the worker threads at exit
    CommandManager& manager = harness->manager;
    size_t pos = 0;
    while (pos + 2 <= size)
    {
        const uint8_t op = data[pos] % 5;
        const size_t length = std::min<size_t>(data[pos + 1], size - pos - 2);
        const uint8_t* arg = data + pos + 2;
        pos += 2 + length;
        switch (op)
        {
        case 0:
        {
            CommandRequest request;
            request.commandId = harness->ids[length > 0 ? arg[0] % harness->ids.size() : 0];
            request.timeoutMs = 200;
            request.noCoalesce = length > 1 && (arg[1] & 1) != 0;
            manager.enqueue(request);
            break;
        }
        case 1:
        {
            if (length == 0)
                break;
            if ((arg[0] & 0x80) == 0)
            {
                // One byte past the body keeps its data pointer valid when the body is empty.
                std::vector<uint8_t> body(arg + 1, arg + length);
                for (auto& b : body)
                    b &= 0x7F;
                const auto bodySize = static_cast<int>(body.size());
                body.push_back(0);
                manager.handleIncomingMidiMessage(
                    nullptr, juce::MidiMessage::createSysExMessage(body.data(), bodySize));
            }
            else if (length >= 2)
            {
                const uint8_t status = static_cast<uint8_t>(arg[1] | 0x80);
                const int bytes = juce::MidiMessage::getMessageLengthFromFirstByte(status);
                if (status >= 0xF0 || static_cast<size_t>(bytes) > length - 1)
                {
                    if (status == 0xF8)
                        manager.handleIncomingMidiMessage(nullptr, juce::MidiMessage(0xF8));
                    break;
                }
                manager.handleIncomingMidiMessage(nullptr, juce::MidiMessage(arg + 1, bytes));
            }
            break;
        }
        case 2:
        {
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(5);
            while (manager.getCurrentCommand() == nullptr && manager.getPendingCount() > 0 &&
                   std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
            break;
        }
        case 3:
            manager.failCurrentCommand();
            break;
        case 4:
            handlerMode = length > 0 ? arg[0] % 6 : 0;
            break;
        }
    }
    harness->drain();
    return 0;
}
