// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The device connected to the simulated pedal over the loopback ports, for the targets
// that feed sequences of pedal messages through the device's real MIDI input. Built once
// per process, in a temporary home of its own; everything the device writes lands there.

#include "device/QV.h"
#include "devicelink/LoopbackMidiBackend.h"
#include "online/ServerConnection.h"
#include "simpedal/PedalWireCoding.h"
#include "simpedal/SimulatedPedal.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class FuzzPedalSession
{
public:
    using SimulatedPedal = quorvel::simpedal::SimulatedPedal;

    /** Connects on first use; aborts when the pedal cannot be reached. */
    static FuzzPedalSession& get()
    {
        static auto* session = new FuzzPedalSession(); // outlives the device's threads at exit
        return *session;
    }

    /** The temporary home; made, and the environment set, before the device exists. */
    const juce::File home = makeHome();
    QV& device = QV::getInstance();
    std::shared_ptr<SimulatedPedal> pedal;

    /** A message of the pedal's own: F0, the body (7-bit), F7. */
    void sendFromPedal(std::vector<uint8_t> body)
    {
        for (auto& b : body)
            b &= 0x7F;
        body.insert(body.begin(), 0xF0);
        body.push_back(0xF7);
        pedal->sendUnsolicited(body);
    }

    /** Lets everything an input started run out: the pedal's queued messages, the
        deliveries of the loopback ports, the command being executed (ended when it waits
        for a reply that will not come), queued requests, the device's background jobs and
        the messages posted to the message thread. Every wait ends on the event itself, so
        a quiet input costs no sleep. Traps when the device does not come to rest. */
    void settle()
    {
        auto& commands = device.getCommandManager();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (bool confirming = false;;)
        {
            if (std::chrono::steady_clock::now() > deadline)
            {
                std::fprintf(stderr, "device did not come to rest\n");
                __builtin_trap();
            }
            runPostedMessages();
            pedal->waitUntilIdle(5000);
            LoopbackMidiBackend::instance().flush();
            commands.failCurrentCommand();
            if (commands.waitUntilIdle(std::chrono::microseconds(0)) && device.waitForBackgroundJobs(0))
            {
                // A second quiet round proves nothing the first one let run is left.
                if (confirming)
                    return;
                confirming = true;
                continue;
            }
            confirming = false;
            // Something still runs: wait for it to end, briefly, since a command begun just
            // after the failing above may wait for a reply that only the next round ends.
            if (commands.waitUntilIdle(std::chrono::microseconds(200)))
                device.waitForBackgroundJobs(1);
        }
    }

private:
    /** Runs every message posted to the message thread so far, without waiting once the
        queue is empty: the marker posted last shows when it has been worked through. */
    static void runPostedMessages()
    {
        auto done = std::make_shared<bool>(false);
        auto* messages = juce::MessageManager::getInstance();
        juce::MessageManager::callAsync([done] { *done = true; });
        while (!*done)
            messages->runDispatchLoopUntil(0);
    }

    static juce::File makeHome()
    {
        std::string folder = (std::string(std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "/tmp") +
                              "/quorvel-fuzz-XXXXXX");
        if (mkdtemp(folder.data()) == nullptr)
            std::abort();
        setenv("HOME", folder.c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_DATA_HOME");
        setenv("QUORVEL_TEST_TIMING", "fast", 1);
        // Before the device exists: its port manager takes the loopback ports.
        setenv("QUORVEL_SIMULATED_PEDAL", "1", 1);
        const juce::File home{juce::String(folder)};
        home.getChildFile(".config").createDirectory();
        return home;
    }

    FuzzPedalSession()
    {
        juce::MessageManager::getInstance();

        pedal = std::make_shared<SimulatedPedal>(SimulatedPedal::presetConfig(SimulatedPedal::Model::guitar));
        if (!pedal->attachToLoopback("Unknown-test MIDI In", "Unknown-test MIDI Out"))
            std::abort();
        ServerConnection::getInstance().parseModelVersionList(
            juce::String(R"({"models":[{"modelId":"6E001A00","modelVersion":"1.00","update":false}]})"),
            false);

        device.connectPauseMs = 0;
        device.setDeviceDumpFolder(home.getChildFile("dump"));
        device.getMidiManager().addListener(&device.getCommandManager());
        int result = -1;
        device.connect([&result](bool ok) { result = ok ? 1 : 0; });
        if (result != 1)
        {
            std::fprintf(stderr, "the simulated pedal did not connect: %s\n", device.getLastError().c_str());
            std::abort();
        }
        settle();
    }
};
