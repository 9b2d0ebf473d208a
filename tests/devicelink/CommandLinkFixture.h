// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "devicelink/CommandManager.h"
#include "devicelink/LoopbackMidiBackend.h"
#include "devicelink/MidiManager.h"
#include "devicelink/ScriptedPeer.h"
#include "devicelink/SysExTemplates.h"

#include <gtest/gtest.h>

#include <memory>

/** A command queue wired to a scripted peer the way the device wires it to the pedal:
    MIDI input -> MidiManager -> CommandManager -> delegate -> MidiManager -> output. */
class CommandLinkTest : public ::testing::Test
{
protected:
    struct Sender : CommandDelegate
    {
        explicit Sender(MidiManager& m) : midi(m) {}
        void sendMidiMessage(const juce::MidiMessage& message) override { midi.sendMessage(message); }
        MidiManager& midi;
    };

    static constexpr uint64_t enterSyncId = 0x50;
    static constexpr uint64_t patchLoadId = 0x46;
    static constexpr uint64_t appScreenId = 0x6422;
    static constexpr uint64_t calibrationId = 0x6423;

    void SetUp() override
    {
        backend.attachPeer("Test Pedal MIDI In", "Test Pedal MIDI Out", peer);
        midi.openPorts();
        ASSERT_TRUE(midi.arePortsOpen());
        midi.addListener(commands.get());
        commands->addListener(&sender);
        // Answers the status-reply command with success and echoes the first parameter
        // byte of a patch load.
        peer->setScript(
            [](const ScriptedPeer::Bytes& in) -> std::vector<ScriptedPeer::Bytes>
            {
                if (in == sysEx({0x7D, 0x00, 0x6E, 0x50}))
                    return {sysEx({0x7D, 0x00, 0x6E, 0x00, 0x00})};
                if (in.size() > 5 && in[4] == 0x46)
                    return {sysEx({0x7D, 0x00, 0x6E, 0x45, in[5]})};
                return {};
            });
    }

    ~CommandLinkTest() override
    {
        midi.removeListener(commands.get());
        commands.reset();
        midi.closePorts();
    }

    void addBasicCommands()
    {
        commands->addCommand(
            Command("Enter Sync mode", enterSyncId, SysExTemplates[5], SysExTemplates[0], nullptr));
        commands->addCommand(
            Command("Patch Load", patchLoadId, SysExTemplates[46], SysExTemplates[47], nullptr));
        commands->addCommand(Command("App Screen Change", appScreenId, SysExTemplates[79], nullptr));
        commands->addCommand(Command("Pedal Calibration", calibrationId, SysExTemplates[80], nullptr));
    }

    /** Occupies the worker with a request whose answer the peer holds back; release()
        the peer to let it go on. Returns the number of messages the peer had by then. */
    size_t blockWorker()
    {
        const size_t before = peer->getReceived().size();
        peer->hold();
        commands->enqueue(CommandRequest(enterSyncId, ""));
        EXPECT_TRUE(peer->waitForReceived(before + 1));
        return before + 1;
    }

    static CommandRequest rawRequest(uint64_t id, uint8_t value, bool noCoalesce = false)
    {
        CommandRequest request(id, "");
        request.rawParams[0] = value;
        request.noCoalesce = noCoalesce;
        return request;
    }

    LoopbackMidiBackend backend;
    std::shared_ptr<ScriptedPeer> peer = std::make_shared<ScriptedPeer>();
    MidiManager midi{{"Test Pedal"}, &backend};
    Sender sender{midi};
    std::unique_ptr<CommandManager> commands = std::make_unique<CommandManager>();
};
