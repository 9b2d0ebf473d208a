// SPDX-License-Identifier: GPL-3.0-or-later
// Bursts as the editor makes them, against the simulated pedal over the loopback ports:
// 1,000 edits of one knob, from the first edit until the pedal holds the last value, and
// 100 patch selections, until the pedal and the program are on the last one. Each reports
// the highest number of threads the process had meanwhile above its number before the
// burst: the device's work must not take a thread per request.
#include "BenchPedal.h"
#include "device/QV.h"
#include "simpedal/PedalPatchBuilder.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

namespace
{
int threadCount()
{
    int count = 0;
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator("/proc/self/task", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error))
        ++count;
    return count;
}

/** The highest thread count above the count at construction, sampled until stop(). */
class ThreadPeak
{
public:
    ThreadPeak() : baseline(threadCount()), sampler([this] { run(); }) {}
    ~ThreadPeak() { stop(); }
    int stop()
    {
        done = true;
        if (sampler.joinable())
            sampler.join();
        // The sampler itself is one of the threads it counts.
        return std::max(0, peak.load() - baseline - 1);
    }

private:
    void run()
    {
        while (!done)
        {
            peak = std::max(peak.load(), threadCount());
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    const int baseline;
    std::atomic<int> peak{0};
    std::atomic<bool> done{false};
    std::thread sampler;
};

/** Connects the shared pedal once and selects patch 3 for editing. */
bool ensureConnected()
{
    QV& device = QV::getInstance();
    if (device.isConnected())
        return true;
    bool ok = false;
    device.connect([&ok](bool result) { ok = result; });
    if (!ok)
        return false;
    device.setState(DeviceState::Connected);
    device.selectEditingPatch(3, false, false);
    return device.waitForBackgroundJobs(10000);
}

bool waitUntil(const std::function<bool()>& condition, int limitMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return true;
}

void BM_KnobBurst1000(benchmark::State& state)
{
    BenchPedal& r = BenchPedal::get();
    QV& device = QV::getInstance();
    if (!ensureConnected())
    {
        state.SkipWithError("the simulated pedal did not connect");
        return;
    }
    int64_t failures = 0;
    int peakThreads = 0;
    int round = 0;
    for (auto _ : state)
    {
        const uint32_t last = static_cast<uint32_t>(1000 + (round++ % 2) * 1000 + 999);
        ThreadPeak peak;
        for (uint32_t i = 0; i < 1000; ++i)
            device.setSlotParameter(0, 2, static_cast<int32_t>(last - 999 + i));
        const bool reached = waitUntil(
            [&]
            {
                quorvel::simpedal::PedalPatchContents buffer;
                return r.pedal->getEditBufferContents(buffer) && buffer.positions[0].params[2] == last;
            },
            30000);
        peakThreads = std::max(peakThreads, peak.stop());
        failures += reached ? 0 : 1;
    }
    state.counters["failed"] = static_cast<double>(failures);
    state.counters["peak extra threads"] = peakThreads;
}
BENCHMARK(BM_KnobBurst1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_SelectionBurst100(benchmark::State& state)
{
    BenchPedal& r = BenchPedal::get();
    QV& device = QV::getInstance();
    if (!ensureConnected())
    {
        state.SkipWithError("the simulated pedal did not connect");
        return;
    }
    int64_t failures = 0;
    int peakThreads = 0;
    int round = 0;
    for (auto _ : state)
    {
        ThreadPeak peak;
        int last = -1;
        for (int i = 0; i < 100; ++i)
        {
            last = (round * 7 + i * 37 + 11) % 100;
            device.selectEditingPatchAsync(device.patches[static_cast<size_t>(last)], false, false);
        }
        ++round;
        const bool agreed = waitUntil(
            [&]
            {
                return device.waitForOrderedJobs(0) && r.pedal->getSelectedPatch() == last &&
                       device.editingPatchIndex == last;
            },
            30000);
        peakThreads = std::max(peakThreads, peak.stop());
        failures += agreed ? 0 : 1;
    }
    state.counters["failed"] = static_cast<double>(failures);
    state.counters["peak extra threads"] = peakThreads;
}
BENCHMARK(BM_SelectionBurst100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
} // namespace
