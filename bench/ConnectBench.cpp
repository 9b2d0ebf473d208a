// SPDX-License-Identifier: GPL-3.0-or-later
// A full connect of a 100-patch simulated pedal over the in-process MIDI loopback, from
// the first request to the last step of the sequence, with the pedal's start-up pause
// left out: wall time per connect and messages exchanged per second.
#include "BenchPedal.h"
#include "device/QV.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

namespace
{
using quorvel::simpedal::SimulatedPedal;

void BM_FullConnect100Patches(benchmark::State& state)
{
    BenchPedal& r = BenchPedal::get();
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
