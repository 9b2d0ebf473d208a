// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The clipboard, tuner and device-settings tests: the simulated pedal over the loopback
// MIDI ports, the message loop run until a condition holds, and the test's temporary
// home (each test is a process of its own under ctest).

#include "app/AppFolders.h"
#include "device/QV.h"
#include "online/ServerConnection.h"
#include "simpedal/SimulatedPedal.h"
#include "support/DeviceNotifications.h"
#include "support/PumpUntil.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <functional>
#include <memory>

using quorvel::simpedal::SimulatedPedal;

class ClipTunerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("QUORVEL_SIMULATED_PEDAL", "1", 1);
        getDocumentsFolder().deleteRecursively();
    }

    void TearDown() override
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        if (device().getState() == DeviceState::Connected)
            device().disconnect();
        if (pedal)
            pedal->vanishPorts();
        pump(50);
    }

    static QV& device() { return QV::getInstance(); }

    static void pump(int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }

    static int modalCount() { return juce::ModalComponentManager::getInstance()->getNumModalComponents(); }

    /** A pedal of that model, connected on this thread. */
    void connectPedal(SimulatedPedal::Model model = SimulatedPedal::Model::guitar)
    {
        pedal = std::make_shared<SimulatedPedal>(SimulatedPedal::presetConfig(model));
        ASSERT_TRUE(pedal->attachToLoopback("Unknown-test MIDI In", "Unknown-test MIDI Out"));
        ServerConnection::getInstance().parseModelVersionList(
            juce::String("{\"models\":[{\"modelId\":\"6E001A00\",\"modelVersion\":\"1.00\",\"update\":false},"
                         "{\"modelId\":\"6E000C00\",\"modelVersion\":\"1.00\",\"update\":false}]}"),
            false);
        // A test before this one in the same process may have disconnected the device.
        device().reset();
        device().start();
        ASSERT_TRUE(pumpUntil([] { return device().getState() == DeviceState::Connected; }, 60000))
            << "state " << device().getState() << ", last error " << device().getLastError();
        ASSERT_TRUE(settleDeviceNotifications());
    }

    std::shared_ptr<SimulatedPedal> pedal;
};
