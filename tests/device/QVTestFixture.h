// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The device object against the simulated pedal over the loopback MIDI ports. There is
// one device object per process; every test leaves it at rest (no port check, no
// background work, no pedal, not started), so a test may connect, fail or disconnect it
// freely, whether it runs alone or after others in the same process.

#include "device/QV.h"
#include "devicelink/DebugLog.h"
#include "devicelink/SysExTemplates.h"
#include "online/ServerConnection.h"
#include "simpedal/SimulatedPedal.h"
#include "support/HoldsInOrder.h"
#include "support/PumpUntil.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using quorvel::simpedal::SimulatedPedal;

/** Records what the device tells its listeners. */
struct RecordingDelegate : QuorvelDeviceDelegate
{
    std::mutex lock;
    std::vector<std::string> events;

    void add(std::string event)
    {
        std::lock_guard<std::mutex> guard(lock);
        events.push_back(std::move(event));
    }
    int count(const std::string& event)
    {
        std::lock_guard<std::mutex> guard(lock);
        return static_cast<int>(std::count(events.begin(), events.end(), event));
    }

    void deviceVersionReceived() override { add("version"); }
    void effectsChanged() override { add("effects"); }
    void editingPatchReverted(PatchRecord& snapshot) override { add("reverted:" + snapshot.name); }
    void deviceModeChanged(int mode) override { add("mode:" + std::to_string(mode)); }
    void effectStorageChecked(bool hasSpace) override { add(hasSpace ? "storage:ok" : "storage:full"); }
};

class QVPedalTest : public ::testing::Test
{
protected:
    static constexpr const char* inputPort = "Unknown-test MIDI In";
    static constexpr const char* outputPort = "Unknown-test MIDI Out";

    void SetUp() override
    {
        // Before the device exists: its port manager takes the loopback ports.
        setenv("QUORVEL_SIMULATED_PEDAL", "1", 1);
        if (std::getenv("QV_TEST_LOG") != nullptr)
            quorvel::setDebugLogSink([](const std::string& line)
                                     { std::fprintf(stderr, "LOG %s\n", line.c_str()); });
        device().addListener(&delegate);
    }

    void TearDown() override
    {
        device().removeListener(&delegate);
        returnDeviceToRest();
        pedal.reset();
    }

    /** Leaves the device as a fresh process finds it. The pedal goes only after the
        disconnect: the device's own last disconnect would otherwise wait for replies
        that no longer come. */
    void returnDeviceToRest()
    {
        QV& qv = device();
        holdPortCheck();
        if (qv.getState() != DeviceState::NoDevice && qv.getState() != DeviceState::Disconnected)
            qv.disconnect();
        // A connect that failed leaves the ports open in the state it started from.
        qv.getMidiManager().closePorts();
        if (pedal)
            pedal->vanishPorts();
        // Pumped, since a job may be waiting for the message thread.
        EXPECT_TRUE(pumpUntil([&qv] { return qv.waitForBackgroundJobs(0); }, 30000));
        EXPECT_TRUE(pumpUntil([&qv] { return qv.getCommandManager().getPendingCount() == 0; }, 30000));
        qv.stopTimer();
        qv.reset();
        // What the device keeps across connects (failed updates, settings, the port
        // check's memory, what a cut write left owed) would reach the next test.
        qv.beginNewRun();
    }

    /** Stops the port check and waits out a connect or disconnect it started, so that no
        reconnect can send anything until start() or timerCallback() runs the check again.
        A connect under way re-arms the check when it ends: the timer is stopped once more. */
    static void holdPortCheck()
    {
        QV& qv = device();
        qv.stopTimer();
        EXPECT_TRUE(pumpUntil([&qv] { return !qv.isPortChangeRunning(); }, 60000));
        qv.stopTimer();
    }

    static QV& device() { return QV::getInstance(); }

    void attachPedal(SimulatedPedal::Config config)
    {
        pedal = std::make_shared<SimulatedPedal>(config);
        ASSERT_TRUE(pedal->attachToLoopback(inputPort, outputPort));
    }

    /** The server's firmware list as it would arrive. */
    static void listFirmware(uint32_t modelId, const std::string& version, bool update)
    {
        char id[16];
        std::snprintf(id, sizeof id, "%08X", static_cast<unsigned>(modelId));
        const std::string text = std::string("{\"models\":[{\"modelId\":\"") + id + "\",\"modelVersion\":\"" +
                                 version + "\",\"update\":" + (update ? "true" : "false") + "}]}";
        ServerConnection::getInstance().parseModelVersionList(juce::String(text), false);
    }

    /** A guitar pedal connected by the sequence on this thread, with what the connect sent
        gone out and forgotten. */
    void connectQuietGuitarPedal()
    {
        attachPedal(SimulatedPedal::presetConfig(SimulatedPedal::Model::guitar));
        listFirmware(0x6E001A00, "1.00", false);
        ASSERT_EQ(connectDirectly(), 1) << device().getLastError();
        waitForQuietPedal();
        pedal->clearReceivedMessages();
    }

    /** Waits until the pedal has heard nothing new for a while: work the connect sequence
        leaves on threads of its own (a delayed display refresh) is then done. What is
        queued or posted goes out first, however long a loaded machine takes over it, so
        that it does not land in what a test counts next. */
    void waitForQuietPedal(int quietMs = 300)
    {
        pumpUntil(
            [] { return device().waitForOrderedJobs(0) && device().getCommandManager().waitUntilIdle({}); });
        size_t seen = pedal->getReceivedMessages().size();
        auto quietSince = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - quietSince < std::chrono::milliseconds(quietMs))
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
            const size_t now = pedal->getReceivedMessages().size();
            if (now != seen)
            {
                seen = now;
                quietSince = std::chrono::steady_clock::now();
            }
        }
    }

    /** Runs the connect sequence on this thread (which doubles as the message thread),
        without the port check, and returns what it reported: 1 success, 0 failure, -1 not reported at all. */
    static int connectDirectly()
    {
        // What start() does first, without starting the port check: replies reach the
        // command queue.
        device().getMidiManager().addListener(&device().getCommandManager());
        int result = -1;
        device().connect([&result](bool ok) { result = ok ? 1 : 0; });
        return result;
    }

    /** The fixed bytes of a protocol pattern up to its first wildcard: the start of the
        body of every message of that pattern. */
    static std::vector<uint8_t> templatePrefix(size_t index)
    {
        std::vector<uint8_t> prefix;
        for (uint8_t b : SysExTemplates[index].bytes)
        {
            if (b == 0xFF)
                break;
            prefix.push_back(b);
        }
        return prefix;
    }

    std::vector<std::string> deviceErrors()
    {
        std::vector<std::string> errors;
        device().getErrors(errors);
        return errors;
    }

    /** Whether the device stored these states, in this order, since the mark (a state
        that lasts a moment is over before a poll of the state now would see it). */
    static bool storedSince(uint64_t mark, const std::vector<int>& sequence)
    {
        return holdsInOrder(device().getStateHistory().since(mark), sequence);
    }

    /** The first state stored since the mark that is one of `ends`; -1 when none was. */
    static int firstStoredSince(uint64_t mark, const std::vector<int>& ends)
    {
        for (int state : device().getStateHistory().since(mark))
            if (std::find(ends.begin(), ends.end(), state) != ends.end())
                return state;
        return -1;
    }

    RecordingDelegate delegate;
    std::shared_ptr<SimulatedPedal> pedal;
};
