// SPDX-License-Identifier: GPL-3.0-or-later
// A full connect of a 100-patch simulated pedal over the in-process MIDI loopback, from
// the first request to the last step of the sequence, with the pedal's start-up pause
// left out: wall time per connect and messages exchanged per second.
#include "device/QV.h"
#include "online/ServerConnection.h"
#include "simpedal/SimulatedPedal.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace
{
using quorvel::simpedal::SimulatedPedal;

/** The device, its pedal and a message thread, made once for the whole run; the
    device exists once per process. */
struct ConnectRig
{
    ConnectRig()
    {
        // Nothing the device writes may land in the real user's folders.
        std::string home = (std::filesystem::temp_directory_path() / "quorvel-bench-XXXXXX").string();
        if (mkdtemp(home.data()) != nullptr)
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

    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
    std::shared_ptr<SimulatedPedal> pedal;
};

ConnectRig& rig()
{
    static ConnectRig instance;
    return instance;
}

void BM_FullConnect100Patches(benchmark::State& state)
{
    ConnectRig& r = rig();
    QV& device = QV::getInstance();
    int64_t messages = 0;
    int64_t failures = 0;
    double seconds = 0.0;

    for (auto _ : state)
    {
        r.pedal->clearReceivedMessages();
        bool ok = false;
        const auto started = std::chrono::steady_clock::now();
        device.connect([&ok](bool result) { ok = result; });
        const auto ended = std::chrono::steady_clock::now();
        seconds += std::chrono::duration<double>(ended - started).count();

        state.PauseTiming();
        failures += ok && device.patches.size() == 100 ? 0 : 1;
        // Each request of the sequence is answered by at least one reply.
        messages += 2 * static_cast<int64_t>(r.pedal->getReceivedMessages().size());
        // What the port check does when the sequence reports success, so that the
        // disconnect leaves the pedal's remote modes as it does in use.
        if (ok)
            device.setState(DeviceState::Connected);
        device.disconnect();
        device.reset();
        state.ResumeTiming();
    }

    state.counters["failed"] = static_cast<double>(failures);
    state.counters["messages/connect"] =
        benchmark::Counter(static_cast<double>(messages), benchmark::Counter::kAvgIterations);
    state.counters["messages/s"] = seconds > 0.0 ? static_cast<double>(messages) / seconds : 0.0;
}
BENCHMARK(BM_FullConnect100Patches)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
} // namespace
