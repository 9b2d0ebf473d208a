// SPDX-License-Identifier: GPL-3.0-or-later
#include "BenchPedal.h"

#include "device/QV.h"
#include "online/ServerConnection.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <unistd.h>

using quorvel::simpedal::SimulatedPedal;

BenchPedal& BenchPedal::get()
{
    // Never destroyed: the pages' singletons (undo manager, image cache, look and feel)
    // outlive any static of ours, and would be torn down after the framework has shut down.
    static BenchPedal* instance = new BenchPedal;
    return *instance;
}

BenchPedal::BenchPedal()
{
    // Nothing the device writes may land in the real user's folders.
    std::string home = (std::filesystem::temp_directory_path() / "quorvel-bench-XXXXXX").string();
    if (mkdtemp(home.data()) == nullptr)
        throw std::runtime_error("no temporary home");
    setenv("HOME", home.c_str(), 1);
    // Before the device exists: its port manager takes the loopback ports.
    setenv("QUORVEL_SIMULATED_PEDAL", "1", 1);
    juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();

    auto config = SimulatedPedal::presetConfig(SimulatedPedal::Model::guitar);
    config.patchCount = 100;
    pedal = std::make_shared<SimulatedPedal>(config);
    if (!pedal->attachToLoopback("Unknown-test MIDI In", "Unknown-test MIDI Out"))
        throw std::runtime_error("no loopback ports");

    const std::string list = "{\"models\":[{\"modelId\":\"6E001A00\",\"modelVersion\":\"" +
                             config.firmwareVersion + "\",\"update\":false}]}";
    ServerConnection::getInstance().parseModelVersionList(juce::String(list), false);

    QV& device = QV::getInstance();
    device.connectPauseMs = 0;
    device.getMidiManager().addListener(&device.getCommandManager());
}
