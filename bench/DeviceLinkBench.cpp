// SPDX-License-Identifier: GPL-3.0-or-later
// Throughput of the SysEx codec and latency of one request/reply through the command
// queue over the in-process MIDI loopback.
#include "devicelink/Command.h"
#include "devicelink/CommandManager.h"
#include "devicelink/Crc32.h"
#include "devicelink/LoopbackMidiBackend.h"
#include "devicelink/MidiManager.h"
#include "devicelink/SevenBit.h"
#include "devicelink/SysExTemplates.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr size_t mebibyte = 1024 * 1024;

std::vector<uint8_t> randomBytes(size_t n)
{
    std::mt19937 generator(42);
    std::vector<uint8_t> bytes(n);
    for (auto& b : bytes)
        b = static_cast<uint8_t>(generator());
    return bytes;
}

void BM_Pack7Bit(benchmark::State& state)
{
    const auto source = randomBytes(mebibyte);
    std::vector<uint8_t> packed(mebibyte + mebibyte / 7 + 1);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(pack7Bit(packed.data(), source.data(), source.size()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(mebibyte));
}
BENCHMARK(BM_Pack7Bit);

void BM_Unpack7Bit(benchmark::State& state)
{
    const auto source = randomBytes(mebibyte);
    std::vector<uint8_t> packed(mebibyte + mebibyte / 7 + 1);
    const int packedLength = pack7Bit(packed.data(), source.data(), source.size());
    std::vector<uint8_t> unpacked(mebibyte + 8);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(
            unpack7Bit(unpacked.data(), packed.data(), static_cast<size_t>(packedLength)));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(mebibyte));
}
BENCHMARK(BM_Unpack7Bit);

void BM_Crc32(benchmark::State& state)
{
    const auto source = randomBytes(mebibyte);
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(source.data(), source.size()));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(mebibyte));
}
BENCHMARK(BM_Crc32);

/** Answers the mode request with the general success reply. */
class AnsweringPeer : public LoopbackPeer
{
public:
    void onMessageFromHost(const juce::MidiMessage&) override
    {
        sendSysExToHost({0x7D, 0x00, 0x6E, 0x00, 0x00});
    }
};

struct Sender : CommandDelegate
{
    explicit Sender(MidiManager& m) : midi(m) {}
    void sendMidiMessage(const juce::MidiMessage& message) override { midi.sendMessage(message); }
    MidiManager& midi;
};

void BM_CommandRoundTrip(benchmark::State& state)
{
    LoopbackMidiBackend backend;
    backend.attachPeer("Bench Pedal In", "Bench Pedal Out", std::make_shared<AnsweringPeer>());
    MidiManager midi({"Bench Pedal"}, &backend);
    Sender sender(midi);
    {
        CommandManager commands;
        constexpr uint64_t id = 0x50;
        commands.addCommand(Command("Enter Sync mode", id, SysExTemplates[5], SysExTemplates[0], nullptr));
        midi.openPorts();
        midi.addListener(&commands);
        commands.addListener(&sender);
        for (auto _ : state)
            benchmark::DoNotOptimize(commands.executeAndWait(CommandRequest(id, "")));
        midi.removeListener(&commands);
        commands.removeListener(&sender);
    }
    midi.closePorts();
}
BENCHMARK(BM_CommandRoundTrip)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
